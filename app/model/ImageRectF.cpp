/*
 * Rounds, grows, scales and intersects rectangles kept as a corner and a size, deriving a new size
 * from moved edges where both edges matter.
 */
#include "model/ImageRectF.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

int pixelCoordinate(double v)
{
    constexpr double kLimit = 1 << 29;
    // NaN is tested first because clamp would let it through to an undefined conversion.
    return std::isnan(v) ? 0 : int(std::clamp(v, -kLimit, kLimit));
}

ImagePointF ImagePointF::floored() const
{
    return {std::floor(x()), std::floor(y())};
}

ImageRectF& ImageRectF::alignToPixels()
{
    const double left = std::floor(x);
    const double top = std::floor(y);
    // Needs the old x, so x is replaced last. For x 1.5 and width 2 the edges become 1 and 4,
    // giving width 3.
    width = std::ceil(x + width) - left;
    height = std::ceil(y + height) - top;
    x = left;
    y = top;
    return *this;
}

ImageRectF& ImageRectF::grow(double m)
{
    x -= m;
    y -= m;
    width += 2 * m;
    height += 2 * m;
    return *this;
}

ImageRectF ImageRectF::grown(double m) const
{
    ImageRectF r(*this);
    return r.grow(m);
}

ImageRectF ImageRectF::divided(double s) const
{
    const double f = 1.0 / s;
    const double left = x * f;
    const double top = y * f;
    return {left, top, (x + width) * f - left, (y + height) * f - top};
}

bool ImageRectF::intersects(const ImageRectF& other) const
{
    if (width < 0 || height < 0 || other.width < 0 || other.height < 0)
        return false;
    return std::max(x, other.x) <= std::min(x + width, other.x + other.width)
        && std::max(y, other.y) <= std::min(y + height, other.y + other.height);
}

QRect ImageRectF::rounded() const
{
    // The size is rounded by itself: x 0.4 with width 1.4 ends at 1, although its right edge is at
    // 1.8.
    return {pixelCoordinate(std::round(x)), pixelCoordinate(std::round(y)), pixelCoordinate(std::round(width)),
            pixelCoordinate(std::round(height))};
}

ImageRectF ImageRectF::handleRect(const QPointF& p, double h)
{
    return {p.x() - h, p.y() - h, 2 * h, 2 * h};
}
