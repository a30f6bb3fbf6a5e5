#pragma once
// PNG files of pixel buffers in memory, at the buffer's depth: what a project stores for an
// image held in a 16-bit or 8-bit buffer. Pixels lie in memory as blue, green, red, alpha;
// the files hold red, green, blue, alpha. They are written in bands on several threads
// (BandedPng.h); a banded file is read the same way, any other through libpng.

#include "io/ImageReadProblem.h"
#include "io/RgbaView.h"

#include <QByteArray>

#include <cstdint>

/// An RGBA PNG of the view at 8 or 16 bits per channel; empty for an empty view or when
/// the encoder fails.
QByteArray encodeRgbaPng(const RgbaView8& view);
QByteArray encodeRgbaPng(const RgbaView16& view);
/// Test seam: hook (or none, with null) runs on the encoding thread at the start of every
/// encodeRgbaPng, so a test can see where a project's buffers are encoded and hold it there.
void setBufferEncodeHookForTesting(void (*hook)());

/// Reads an RGB or RGBA PNG of the buffer's depth (RGB gets opaque alpha). False, out
/// untouched, for anything else: another depth or colour type, damaged data, a size above
/// 2^28 pixels, or no memory for the pixels.
bool decodeRgbaPng(const QByteArray& png, RgbaBuffer8& out);
bool decodeRgbaPng(const QByteArray& png, RgbaBuffer16& out);

/// The width and height the header chunk of a PNG file claims, read without decoding
/// anything (a size check comes before the pixels' memory is taken), and when asked its bit
/// depth and colour type. False when the bytes do not begin with a PNG signature and a
/// header chunk.
bool pngClaimedSize(const QByteArray& png, std::uint32_t* width, std::uint32_t* height, int* depth = nullptr,
                    int* colourType = nullptr);

/// What the size a PNG file claims would cost decoded at `bytesPerPixel`, as an image file of
/// that size is checked (the pixel limit and the machine's memory). None when the size is
/// fine or the bytes claim none: the decoder judges those.
ImageReadProblem pngSizeProblem(const QByteArray& png, std::uint64_t bytesPerPixel);
