/*
 * Turns 32-bit pixels so that width and height swap, moving them in tiles. An Exif orientation
 * becomes two mirror flags, and QuarterTurnTarget::place uses them to send each input pixel to its
 * output position. quarterTurned allocates the output and feeds place bands of rows; another
 * caller can feed its own bands in any order, since each call depends only on its arguments and
 * the target.
 */
#include "io/QuarterTurn.h"

#include <QColorSpace>

#include <algorithm>
#include <vector>

namespace {

// 64 × 64 pixels of 4 bytes: 16 KiB read and 16 KiB written per tile.
constexpr int kTile = 64;

} // namespace

bool quarterTurnOfOrientation(int orientation, QuarterTurn* turn)
{
    switch (orientation) {
    case 5: *turn = {false, false}; return true; // transpose
    case 6: *turn = {false, true}; return true;  // 90° clockwise
    case 7: *turn = {true, true}; return true;   // transverse
    case 8: *turn = {true, false}; return true;  // 90° anticlockwise
    default: return false;
    }
}

void QuarterTurnTarget::place(const std::uint32_t* const* rows, int firstRow, int count, int firstColumn,
                              int endColumn) const
{
    // Only columns are split here: the caller's count sets the tile's other side, so bands beyond
    // kTile rows lose the cache benefit.
    for (int c0 = firstColumn; c0 < endColumn; c0 += kTile) {
        const int c1 = std::min(c0 + kTile, endColumn);
        for (int i = 0; i < count; ++i) {
            const int sy = firstRow + i;
            // Clockwise, a 3 x 2 input's pixel (0, 0) gets x = 2 - 1 - 0 = 1 and y = 0, the
            // output's top right.
            const int x = turn.mirrorRows ? inHeight - 1 - sy : sy;
            const std::uint32_t* source = rows[i];
            for (int sx = c0; sx < c1; ++sx) {
                const int y = turn.mirrorColumns ? inWidth - 1 - sx : sx;
                reinterpret_cast<std::uint32_t*>(out + y * outStride)[x] = source[sx] | orMask;
            }
        }
    }
}

QImage quarterTurned(const QImage& image, QuarterTurn turn, QImage::Format outFormat)
{
    if (image.isNull() || image.depth() != 32)
        return {};
    const QImage::Format format = outFormat == QImage::Format_Invalid ? image.format() : outFormat;
    const bool addsAlpha = image.format() == QImage::Format_RGB32 && format == QImage::Format_ARGB32;
    // The only format change allowed is RGB32 to ARGB32, which needs no more than the alpha bits
    // set.
    if (format != image.format() && !addsAlpha)
        return {};
    QImage out(image.height(), image.width(), format);
    if (out.isNull())
        return {};
    out.setColorSpace(image.colorSpace());
    // The axes swap, so the horizontal density comes from the vertical one.
    out.setDotsPerMeterX(image.dotsPerMeterY());
    out.setDotsPerMeterY(image.dotsPerMeterX());
    const std::uint32_t orMask = addsAlpha ? 0xFF000000u : 0u;
    const QuarterTurnTarget target{out.bits(), out.bytesPerLine(), image.width(), image.height(), turn, orMask};
    std::vector<const std::uint32_t*> rows(std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[y] = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    // The last band may be shorter: 150 rows go as 64, 64 and 22.
    for (int r = 0; r < image.height(); r += kTile)
        target.place(rows.data() + r, r, std::min(kTile, image.height() - r), 0, image.width());
    return out;
}
