/*
 * Extends a tool button with a second action, run by a quick second click, and with a small corner
 * marker shown when the button holds more than one action. Qt calls nextCheckState for each click,
 * where the timing is done; paintEvent draws the marker over the finished button.
 */
#include "ToolPaletteButton.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>

namespace {

constexpr int kFallbackInterval = 400;

// Draws a triangle pointing down, in rows of 7, 5, 3 and 1 pixels. The translation is undone at
// the end so that the painter can be used for a second marker.
void drawMarkerAt(QPainter& painter, QPoint origin, const QColor& colour)
{
    painter.setPen(colour);
    painter.translate(origin);
    painter.drawLine(-4, -2, 2, -2);
    painter.drawLine(-3, -1, 1, -1);
    painter.drawLine(-2, 0, 0, 0);
    painter.drawPoint(-1, 1);
    painter.translate(-origin);
}

} // namespace

ToolPaletteButton::ToolPaletteButton(QWidget* parent)
    : QToolButton(parent)
{
}

int ToolPaletteButton::doubleClickInterval()
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return interval > 0 ? interval : kFallbackInterval;
}

// A monotonic timer in place of the time of day: a click across midnight or a clock change
// cannot pair with an old one.
void ToolPaletteButton::nextCheckState()
{
    // The first click has already run the default action. Clearing the timer makes a third quick
    // click count as a first: with a 400 ms interval, clicks at 0, 200 and 300 ms run default,
    // second, default.
    if (secondAction_ && lastClick_.isValid() && lastClick_.elapsed() < doubleClickInterval()) {
        lastClick_.invalidate();
        secondAction_->trigger();
        return;
    }
    QToolButton::nextCheckState();
    if (secondAction_)
        lastClick_.start();
}

void ToolPaletteButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (actions().size() <= 1)
        return;
    QPainter painter(this);
    drawDropMarker(painter);
}

void ToolPaletteButton::drawDropMarker(QPainter& painter)
{
    QPoint origin(width() - 8, height() - 8);
    // The marker moves with the button's contents while it is pressed.
    if (isDown())
        origin += QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, nullptr, this),
                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, nullptr, this));
    if (isEnabled()) {
        drawMarkerAt(painter, origin, palette().color(QPalette::Base));
    } else {
        // The light copy, one pixel down and right, must come first so that the darker marker lies
        // over it and looks etched.
        drawMarkerAt(painter, origin + QPoint(1, 1), palette().color(QPalette::Midlight));
        drawMarkerAt(painter, origin, palette().color(QPalette::Text));
    }
}
