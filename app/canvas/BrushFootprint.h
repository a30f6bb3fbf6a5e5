#pragma once
// The workspace pixels one brush dab paints, as the canvas tints them under the brush outline.

#include <QImage>
#include <QPoint>
#include <QPointF>

struct BrushFootprint {
    QPoint origin; ///< workspace position of bits' top-left pixel
    QImage bits;   ///< Format_Mono, bit 1 where the dab paints
};

/// The footprint of a dab of brushSize (workspace pixels) at workspace point c: a square of
/// side int(brushSize + 2) from floor(c - brushSize / 2), painted by Brushing's own dab. The
/// last result is kept: the pointer moves by whole pixels, so the bits repeat.
BrushFootprint brushFootprint(QPointF c, double brushSize);
