#pragma once
// Reading image files for the file-name TsSourceImage: 16-bit PNG and TIFF at full depth
// through libpng and libtiff, everything else through the toolkit with the Exif orientation
// of JPEG files applied.

#include "io/ImageReadProblem.h"
#include "io/RgbaView.h"

#include <QImage>
#include <QString>

// Each reader opens only regular files, without blocking (model/RegularFile.h).

/// A 16-bit RGB or RGBA PNG (a transparency chunk counts as alpha) into out, channels blue,
/// green, red, alpha; RGB files get alpha 65535. False and out untouched for every other
/// file: not PNG, another depth or colour type, damaged or unreadable, with nothing in
/// problem; and for a 16-bit RGB PNG that is too large (also for the machine's memory,
/// checked before decoding) or runs out of memory, with that in problem.
bool readPng16(const QString& path, RgbaBuffer16& out, ImageReadProblem* problem = nullptr);

/// A 16-bit RGB TIFF (unsigned, interleaved, strips) into out with alpha 65535. False and
/// out untouched for every other file; problem as for readPng16.
bool readTiff16(const QString& path, RgbaBuffer16& out, ImageReadProblem* problem = nullptr);

/// The image turned upright for its Exif orientation: 2 mirrors left to right, 3 turns
/// 180, 4 mirrors top to bottom, 5 transposes, 6 turns 90 clockwise, 7 transverses, 8 turns
/// 90 anticlockwise; every other value leaves it as it is.
QImage applyExifOrientation(QImage image, int orientation);

/// Lets the toolkit's image readers decode images up to kMaxImagePixels (their own default
/// limit of 128 MB refuses a 40-megapixel photo). The program's own size and memory checks
/// come before every read.
void allowFullSizeToolkitImages();

/// The file through the toolkit's reader with its own transformation off, then turned by
/// its Exif orientation, as ARGB32. Null when it cannot be read, with the reason in problem:
/// not a regular file or not readable, too large (checked before decoding when the format
/// gives its size), an unsupported format, a damaged file (the reader's words), out of memory.
/// opaque, when given, says whether the file's pixels have no transparency by their format
/// (a JPEG, an RGB PNG): every alpha is then 255 without looking. partlyRead, when given,
/// says whether the image is only the part of a damaged file that could be read (a JPEG cut
/// short: the rest is filled in). The file is opened once: its header's size is checked and
/// its pixels and orientation are read from that one descriptor.
QImage readToolkitImage(const QString& path, ImageReadProblem* problem = nullptr, bool* opaque = nullptr,
                        bool* partlyRead = nullptr);

/// Tests: hook runs in readToolkitImage once the opened file's header was checked, before
/// its pixels are decoded (a file put in its place then must not be read). Null: none.
void setImageCheckedHookForTesting(void (*hook)());
