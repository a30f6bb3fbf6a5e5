#pragma once
// libpng's error and warning callbacks for readers and writers that set a jump point:
// libpng reports errors by longjmp back into the function that called it.

#include <png.h>

[[noreturn]] inline void pngJumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void pngIgnoreWarning(png_structp, png_const_charp) {}
