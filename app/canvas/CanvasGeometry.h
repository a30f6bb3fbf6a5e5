#pragma once
// The canvas's arithmetic: zoom limits, fitting, where the zoomed image sits and which widget
// pixels an image rectangle covers. Pure functions, so the canvas and its tests share them.

#include "model/DirtyHint.h"
#include "model/ImageRectF.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace canvasgeometry {

constexpr double kMaxZoom = 16.0;

/// The zoom a request gives: factor (absolute) or current × factor, capped at kMaxZoom; no
/// value when the result is not greater than 0 (the request is ignored).
std::optional<double> requestedZoom(double current, bool absolute, double factor);

/// The zoom at which an image of imageSize fits target keeping its aspect ratio; an empty
/// image counts as 1 × 1.
double fitZoom(QSize imageSize, QSizeF target);

/// The zoomed image size, each side truncated toward zero.
QSize zoomedSize(QSize imageSize, double zoom);

/// Where the zoomed image lies in a canvas of size canvas: centred where the canvas is
/// larger, from 0 where it is not.
QRect placeImage(QSize zoomed, QSize canvas);

/// The widget pixels to repaint for an image rectangle: scaled, grown by the hint (1: 2.0,
/// 2: 4.5 widget pixels), snapped outward and moved by the image origin.
QRect dirtyWidgetRect(const ImageRectF& rect, double zoom, DirtyHint hint, QPoint origin);

/// The brush outline's radius in workspace pixels: half the brush size, but never less than
/// 8 widget pixels at scale s (widget pixels per workspace pixel).
double outlineRadius(double brushSize, double s);

/// The widget area the brush outline covers: the outline square around the workspace point
/// c grown by half a pixel and snapped, scaled by s, grown by one widget pixel and snapped,
/// moved by the image origin. What the pointer invalidates and what the painter records.
QRect outlineArea(QPointF c, double brushSize, double s, QPoint origin);

} // namespace canvasgeometry
