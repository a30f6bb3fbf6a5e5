/*
 * Keeps the percentage box, the slider and the thumbnail's view box in step with the image view's
 * zoom. The box holds the percentage to two decimals, while the slider shows the nearest of its
 * whole steps. A change by the user updates the other control with its signals blocked and emits
 * requestZoomTo() once; a change from the view comes in through setRectSlot() and sends no request
 * back.
 */
#include "NavigatorWindow.h"

#include "support/CursorFromBitmaps.h"
#include "Navigator.h"
#include "Slider.h"
#include "support/HelpLinks.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The slider's scale: value 0 is 100 %, each end a factor of 16 away.
const double kA = std::log10(100.0);
// About 1.204, the logarithm of 16. It needs kA to be initialised first, so the order of the two
// lines matters.
const double kB = std::log10(1600.0) - kA;
// The factor 0.04 in percentOfSlider() is 1 / 25, so the two must change together.
constexpr int kSliderEnd = 25;

QString navigatorHelp(const QString& title)
{
    return QStringLiteral("<p><b>") + title + QStringLiteral("</b></p>")
        + NavigatorWindow::tr("<p>The Navigator shows a thumbnail version of your source image, allowing you "
              "to quickly adjust the zooming and panning of you image in the <b>Image View</b>:</p><ul>"
              "<li>Drag the red view box on the thumbnail to pan the main image.</li>"
              "<li>Drag the slider to adjust the zooming &mdash; left to zoom out; right to zoom in.</li>"
              "<li>Zoom In (Ctrl++) or Zoom Out (Ctrl+-) using the shortcuts or the buttons at either "
              "end of the slider.</li><li>Set a zoom percentage directly in the edit box.</li></ul>")
        + learnMoreLink(QStringLiteral("4-Tessaro_Tools/Navigator.htm"));
}

} // namespace

// Equal steps multiply the zoom by an equal factor: 5 gives 100 * 16^(5/25), about 174.11 %, and
// -25 gives 6.25 %.
double NavigatorWindow::percentOfSlider(int v)
{
    return std::pow(10.0, kA + v * 0.04 * kB);
}

// Needs a percentage above 0 for the logarithm. 200 % gives 0.25 * 25 = 6.25 and so 6. The result
// is not limited here; the slider holds it to its range.
int NavigatorWindow::sliderOfPercent(double percent)
{
    return int(std::lround((std::log10(percent) - kA) / kB * kSliderEnd));
}

NavigatorWindow::NavigatorWindow(QWidget* parent, QMenu* menu, const QString& shortcutText)
    : KwSubWindow(parent, QStringLiteral("Navigator"), tr("Navigator"), menu, shortcutText)
    , navigator_(new Navigator)
    , box_(new QDoubleSpinBox)
    , slider_(new Slider)
{
    initPanelResources();
    setWhatsThis(navigatorHelp(windowTitle()));

    // The controls are created without a parent; adding them to this widget's layouts makes it
    // their owner.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(navigator_);
    auto* row = new QHBoxLayout;
    row->addWidget(box_);
    row->addWidget(slider_);
    column->addLayout(row);

    box_->setRange(percentOfSlider(-kSliderEnd), percentOfSlider(kSliderEnd));
    box_->setDecimals(2);
    box_->setSuffix(QStringLiteral("%"));
    box_->setToolTip(tr("Zoom Percent"));
    // Typing "2", "20", "200" must not zoom at every key.
    box_->setKeyboardTracking(false);

    slider_->setMinimumWidth(130);
    slider_->slider()->setRange(-kSliderEnd, kSliderEnd);
    slider_->setupNudgeButtons(QIcon(QStringLiteral(":images/nav_zoom_out.png")),
                               QIcon(QStringLiteral(":images/nav_zoom_in.png")));
    slider_->setToolTips(tr("Zoom Slider"), tr("Zoom Out (Ctrl+-)"), tr("Zoom In (Ctrl++)"));

    connect(slider_->slider(), &QSlider::valueChanged, this, &NavigatorWindow::syncBoxFromSliderSlot);
    // Slots run in the order they were connected, so the slider and the view hear of a new
    // percentage before the zoom-in and zoom-out states are updated.
    connect(box_, &QDoubleSpinBox::valueChanged, this, &NavigatorWindow::syncSliderFromBoxSlot);
    connect(box_, &QDoubleSpinBox::valueChanged, this, &NavigatorWindow::zoomChangedSlot);
    connect(slider_, &Slider::requestNudgeUp, this, &NavigatorWindow::zoomInSlot);
    connect(slider_, &Slider::requestNudgeDown, this, &NavigatorWindow::zoomOutSlot);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    {
        // Blocked so that building the panel asks for no zoom. The slider already stands at 0,
        // which is 100 %.
        const QSignalBlocker blocker(box_);
        box_->setValue(100.0);
    }
    setWidget(content);
}

void NavigatorWindow::syncBoxFromSliderSlot(int value)
{
    {
        // Unblocked, the box would run its own slots, send a second request and set the slider
        // again.
        const QSignalBlocker blocker(box_);
        box_->setValue(percentOfSlider(value));
    }
    // Sends the box's rounded value, not the slider's exact one, so that the same zoom coming back
    // to setRectSlot() can match the box. The states of zoom in and out are left for that slot to
    // update.
    emit requestZoomTo(box_->value() * 0.01);
}

void NavigatorWindow::syncSliderFromBoxSlot(double percent)
{
    const int v = sliderOfPercent(percent);
    {
        // The slider can only come near the percentage: 200 % puts it at 6, which stands for
        // 194.53 %. Unblocked, it would write that back over what was typed.
        const QSignalBlocker blocker(slider_->slider());
        slider_->slider()->setValue(v);
    }
    emit requestZoomTo(box_->value() * 0.01);
    emit zoomSliderChange(v);
}

// A zoom from the view moves the box and the slider without asking the view to zoom again.
void NavigatorWindow::setRectSlot(QRectF rect, qreal zoom)
{
    navigator_->setRect(ImageRectF(rect));
    // When the view merely confirms the zoom the box shows, both controls stay as they are.
    if (zoom != box_->value() * 0.01) {
        {
            const QSignalBlocker boxBlocker(box_);
            const QSignalBlocker sliderBlocker(slider_->slider());
            box_->setValue(zoom * 100.0);
            slider_->slider()->setValue(sliderOfPercent(zoom * 100.0));
        }
        emit zoomSliderChange(slider_->slider()->value());
    }
    // Called directly because the box's signal was blocked, and needed after a slider move too.
    zoomChangedSlot(box_->value());
}

void NavigatorWindow::stepZoom(double factor, double limit)
{
    const double current = box_->value();
    // The limit is the box's maximum for a factor above 1 and otherwise its minimum: 1400 * 1.25 =
    // 1750 is held at 1600.
    const double v = factor > 1.0 ? std::min(current * factor, limit) : std::max(current * factor, limit);
    // Compared in hundredths, the box's own precision. A real change goes through the box's
    // signal, which moves the slider and asks the view to zoom.
    if (int(current * 100.0) != int(v * 100.0))
        box_->setValue(v);
}

void NavigatorWindow::zoomInSlot()
{
    stepZoom(1.25, box_->maximum());
}

void NavigatorWindow::zoomOutSlot()
{
    // 0.8 is the inverse of 1.25, so a step in and a step out cancel apart from rounding: 100,
    // 125, 100.
    stepZoom(0.8, box_->minimum());
}

void NavigatorWindow::zoomChangedSlot(double percent)
{
    const bool in = box_->maximum() > percent;
    const bool out = box_->minimum() < percent;
    // Signals go out only on a change. Both states start as true, so a receiver has to start out
    // enabled as well.
    if (in != zoomInPossible_) {
        zoomInPossible_ = in;
        emit zoomInEnabled(in);
    }
    if (out != zoomOutPossible_) {
        zoomOutPossible_ = out;
        emit zoomOutEnabled(out);
    }
}
