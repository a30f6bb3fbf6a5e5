/*
 * Draws a close button from style primitives. Enter and leave events only request a repaint;
 * paintEvent reads the mouse, pressed and checked state afresh and picks panel and icon to match.
 */
#include "widgets/TitleButton.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

TitleButton::TitleButton(QWidget* parent) : QAbstractButton(parent)
{
    // Clicking the button leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
}

QSize TitleButton::sizeHint() const
{
    if (icon().isNull())
        return {4, 4};
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QSize pixmap = icon().pixmap(size).size();
    // The longer side makes it square, and 4 is the 2 pixel margin on both sides that paintEvent
    // cuts off: a 16 pixel icon gives 20 by 20.
    const int s = qMax(pixmap.width(), pixmap.height());
    return {s + 4, s + 4};
}

void TitleButton::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::enterEvent(event);
}

void TitleButton::leaveEvent(QEvent* event)
{
    if (isEnabled())
        update();
    QAbstractButton::leaveEvent(event);
}

void TitleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.state |= QStyle::State_AutoRaise;
    // Raised only under the mouse and while not pressed or checked; auto-raise is meant to look
    // flat otherwise.
    if (isEnabled() && underMouse() && !isChecked() && !isDown())
        option.state |= QStyle::State_Raised;
    if (isChecked())
        option.state |= QStyle::State_On;
    if (isDown())
        option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);

    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled
        : underMouse()                    ? QIcon::Active
                                          : QIcon::Normal;
    const QPixmap pixmap = icon().pixmap(size, mode);
    QRect target = rect().adjusted(2, 2, -2, -2);
    // The icon moves with the pressed panel by the style's own offsets.
    if (isDown())
        target.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
            style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    style()->drawItemPixmap(&painter, target, Qt::AlignCenter, pixmap);
}
