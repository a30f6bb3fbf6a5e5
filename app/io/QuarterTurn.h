#pragma once
// The four orientations that swap width and height, for 32-bit pixels, in one pass of tiles
// that stay in cache, over rows of the input that may arrive band by band (a decoder's
// output). Exactly the pixels of the toolkit's quarter turn and the mirror after it.

#include <QImage>

#include <cstdint>

/// How the output's axes read the input: out(x, y) = in(sx, sy) with sx = y (or w-1-y when
/// mirrorColumns) and sy = x (or h-1-x when mirrorRows). The transpose has neither, the turn
/// 90° clockwise mirrorRows, 90° anticlockwise mirrorColumns, the transverse both.
struct QuarterTurn {
    bool mirrorColumns = false;
    bool mirrorRows = false;
};

/// The turn of Exif orientation 5 to 8; orientation 0 to 4 has none (false).
bool quarterTurnOfOrientation(int orientation, QuarterTurn* turn);

/// Where a w × h input goes: an h × w output, written band by band.
struct QuarterTurnTarget {
    uchar* out;            ///< the first row of the h × w output of 32-bit pixels
    qsizetype outStride;   ///< its bytes per row
    int inWidth;
    int inHeight;
    QuarterTurn turn;
    std::uint32_t orMask;  ///< ORed into every pixel (0xFF000000 makes RGB32 pixels ARGB32)

    /// Input rows [firstRow, firstRow + count) of columns [firstColumn, endColumn); rows[i]
    /// is input row firstRow + i.
    void place(const std::uint32_t* const* rows, int firstRow, int count, int firstColumn, int endColumn) const;
};

/// The image turned: height × width, in the image's own format, or as ARGB32 (alpha 255)
/// when outFormat asks so for an RGB32 image. A null image, one whose pixels are not 32
/// bits, or any other outFormat gives a null image.
QImage quarterTurned(const QImage& image, QuarterTurn turn, QImage::Format outFormat = QImage::Format_Invalid);
