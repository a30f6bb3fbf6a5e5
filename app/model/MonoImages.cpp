/*
 * Makes one-bit masks and the pens and brushes that paint them, and searches 8-bit images for a
 * value.
 */
#include "model/MonoImages.h"

#include <cstring>

QList<QRgb> bitPaintingTable()
{
    return {QColor(Qt::color0).rgba(), QColor(Qt::color1).rgba()};
}

QImage newMonoImage(const QSize& size)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorTable(bitPaintingTable());
    // A new QImage holds uninitialised pixels.
    image.fill(0);
    return image;
}

QPen bitPen(const QPen& pen)
{
    QPen bits(pen);
    bits.setColor(Qt::color1);
    return bits;
}

QBrush bitBrush(const QBrush& brush)
{
    QBrush bits(brush);
    bits.setColor(Qt::color1);
    return bits;
}

bool anyByteIs(const QImage& image, uchar v)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        // Only width bytes are searched, because the alignment padding after them is not image
        // data.
        if (std::memchr(row, v, size_t(image.width())))
            return true;
    }
    return false;
}
