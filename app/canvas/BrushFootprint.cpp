/*
 * Paints a brush dab into a small mono image and keeps it in a cache of one entry, keyed by the
 * centre's offset within the square and by the brush size.
 */
#include "canvas/BrushFootprint.h"

#include "model/Brushing.h"
#include "model/MonoImages.h"

#include <QPainter>

#include <cmath>

namespace {

struct Cached {
    QPointF offset{-1, -1};
    double size = -1;
    QImage bits;
};

} // namespace

BrushFootprint brushFootprint(QPointF c, double brushSize)
{
    static Cached cached; // GUI thread only
    const double r = brushSize / 2.0;
    const QPoint origin(int(std::floor(c.x() - r)), int(std::floor(c.y() - r)));
    const QPointF offset = c - QPointF(origin);
    if (offset != cached.offset || brushSize != cached.size || cached.bits.isNull()) {
        // Flooring moves the corner by up to one pixel, so the side has room to spare: a size of 5
        // gives 7.
        const int side = int(2 * r + 2);
        QImage bits = newMonoImage(QSize(side, side));
        paintBits(bits, [&](QPainter& dab) {
            dab.setPen(Brushing::dabPen(brushSize));
            Brushing::drawDab(dab, offset);
        });
        cached = {offset, brushSize, bits};
    }
    return {origin, cached.bits};
}
