/*
 * Adjusts a base style, Fusion by default, with image slider handles, tighter layouts and a few
 * changed hints. The handle images determine the slider metrics, the metrics determine the handle
 * rectangle, and drawing puts the image into that rectangle, so the three stay in step when an
 * image is replaced. Polishing also connects each menu's show and hide signals to the shared
 * ShowMenuActionWhatsThis object. Whatever is not handled here goes on to the base style.
 */
#include "shell/TsAppStyle.h"

#include "shell/ShowMenuActionWhatsThis.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

const QStyleOptionSlider* sliderOption(const QStyleOption* option)
{
    // Null for a null option or one of another type, so callers must test the result.
    return qstyleoption_cast<const QStyleOptionSlider*>(option);
}

int tighter(int base)
{
    // A negative metric is the toolkit's sign to ask layoutSpacing instead and must pass
    // unchanged: 9 becomes 5, 3 becomes 0, -1 stays -1.
    return base < 0 ? base : qMax(0, base - 4);
}

} // namespace

TsAppStyle::TsAppStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{
    // The handle images live in the static application library: pull its resources in.
    Q_INIT_RESOURCE(resources);
}

QPixmap TsAppStyle::handlePixmap(Qt::Orientation orientation)
{
    return QPixmap(orientation == Qt::Horizontal
            ? QStringLiteral(":/images/slider_handle_horizontal.png")
            : QStringLiteral(":/images/slider_handle_vertical.png"));
}

// Fusion's own polish keeps its hover effects; without it buttons lose WA_Hover.
void TsAppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    widget->setAttribute(Qt::WA_AlwaysShowToolTips);
    ShowMenuActionWhatsThis* timer = ShowMenuActionWhatsThis::instance();
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // A widget can be polished more than once; the unique connection keeps one show from being
        // reported twice.
        connect(menu, &QMenu::aboutToShow, timer, &ShowMenuActionWhatsThis::menuShown,
            Qt::UniqueConnection);
        connect(menu, &QMenu::aboutToHide, timer, &ShowMenuActionWhatsThis::menuHidden,
            Qt::UniqueConnection);
    }
}

int TsAppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const QStyleOptionSlider* slider = sliderOption(option);
    switch (metric) {
    case PM_SliderThickness:
    case PM_SliderControlThickness:
        // Thickness is measured across the groove: the image's height when horizontal, its width
        // when vertical. Without a slider option the orientation is unknown and the base style
        // answers.
        if (slider) {
            const QPixmap handle = handlePixmap(slider->orientation);
            return slider->orientation == Qt::Horizontal ? handle.height() : handle.width();
        }
        break;
    case PM_SliderLength:
        // Length runs along the groove, so the two sides swap compared with the thickness above.
        if (slider) {
            const QPixmap handle = handlePixmap(slider->orientation);
            return slider->orientation == Qt::Horizontal ? handle.width() : handle.height();
        }
        break;
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin:
    case PM_LayoutHorizontalSpacing:
    case PM_LayoutVerticalSpacing:
        return tighter(QProxyStyle::pixelMetric(metric, option, widget));
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// Reached when the spacing metric answers -1: the spacing comes from here, 4 px tighter.
int TsAppStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
    Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const
{
    return tighter(QProxyStyle::layoutSpacing(control1, control2, orientation, option, widget));
}

QRect TsAppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl sub, const QWidget* widget) const
{
    const QStyleOptionSlider* slider = sliderOption(option);
    if (control != CC_Slider || !slider || sub != SC_SliderHandle)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const int offset = pixelMetric(PM_SliderTickmarkOffset, option, widget);
    const int thickness = pixelMetric(PM_SliderControlThickness, option, widget);
    const int length = pixelMetric(PM_SliderLength, option, widget);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const QRect r = slider->rect;
    // The handle's leading edge can travel the groove less the handle's own length. A 200 px wide
    // slider with a 20 px handle has a span of 180; in a range of 0 to 100, position 25 puts the
    // handle at 45. A slider shorter than its handle gives a position of 0.
    const int span = (horizontal ? r.width() : r.height()) - length;
    // Uses sliderPosition rather than the value, so the handle follows a drag even when tracking
    // is off.
    const int position = sliderPositionFromValue(
        slider->minimum, slider->maximum, slider->sliderPosition, span, slider->upsideDown);
    if (horizontal)
        return {r.left() + position, r.top() + offset, length, thickness};
    return {r.left() + offset, r.top() + position, thickness, length};
}

void TsAppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
    QPainter* painter, const QWidget* widget) const
{
    const QStyleOptionSlider* slider = sliderOption(option);
    if (control != CC_Slider || !slider) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The option is const, so the handle is masked out in a copy; the base style then draws the
    // rest without its own handle.
    QStyleOptionSlider withoutHandle = *slider;
    withoutHandle.subControls &= ~SC_SliderHandle;
    QProxyStyle::drawComplexControl(control, &withoutHandle, painter, widget);
    // Drawn last to lie on top of the groove, and only when the caller asked for the handle.
    if (slider->subControls & SC_SliderHandle)
        painter->drawPixmap(subControlRect(control, slider, SC_SliderHandle, widget),
            handlePixmap(slider->orientation));
}

int TsAppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
    QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_GroupBox_TextLabelColor:
        // The hint travels as an int, so the colour is packed as RGB, taken from the palette group
        // of the widget's current state.
        return option ? int(option->palette.color(option->palette.currentColorGroup(), QPalette::Text).rgb())
                      : 0;
    case SH_ToolButton_PopupDelay:
        // Menus on held tool buttons open after half the base delay: 600 ms would become 300.
        return QProxyStyle::styleHint(hint, option, widget, returnData) / 2;
    case SH_Slider_AbsoluteSetButtons:
        // A left or middle click in the groove moves the handle straight to that point instead of
        // by a page step.
        return Qt::LeftButton | Qt::MiddleButton;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
