#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSize>

// One-bit images painted as masks. On a one-bit image QPainter stores the colour table
// entry nearest to the painted colour, measured on red, green and blue only, so a mask is
// painted in opaque Qt::color1 while its table holds Qt::color0 and Qt::color1: then every
// painted pixel becomes bit 1 whatever colour the image shows with.

/// A Format_Mono image of the given size, all bits 0, with the painting table.
QImage newMonoImage(const QSize& size);

/// The pen with its colour replaced by Qt::color1 (width, caps and joins kept).
QPen bitPen(const QPen& pen);
/// The brush with its colour replaced by Qt::color1 (style kept).
QBrush bitBrush(const QBrush& brush);

/// Qt::color0 and Qt::color1.
QList<QRgb> bitPaintingTable();

/// Whether any byte of an 8-bit image's pixels equals v.
bool anyByteIs(const QImage& image, uchar v);

/// Runs paint(QPainter&) on a one-bit image under the painting table and gives the image
/// its own table back afterwards. Nothing for a null image.
template <class Paint>
void paintBits(QImage& image, Paint paint)
{
    if (image.isNull())
        return;
    const QList<QRgb> own = image.colorTable();
    image.setColorTable(bitPaintingTable());
    {
        QPainter painter(&image);
        paint(painter);
    }
    image.setColorTable(own);
}
