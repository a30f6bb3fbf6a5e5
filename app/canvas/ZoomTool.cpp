#include "canvas/ZoomTool.h"

#include "canvas/ViewToolSupport.h"
#include "model/KwModel.h"
#include "model/Rectangle.h"
#include "support/HelpLinks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

QString zoomHelp()
{
    return QCoreApplication::translate("ZoomTool",
               "<p>Use to zoom in (or out) of the image:</p><ul><li><b><i>Zoom In</i></b>: Click.</li>"
               "<li><b><i>Zoom Out</i></b>: Hold down the <b>Alt</b> key and click.</li>"
               "<li><b><i>Marquee (Box) Zoom</i></b>: Click and drag.</li></ul>") +
           QCoreApplication::translate("ZoomTool",
               "<p>You can also use the <b>Navigator</b> window as an alternative way to adjust zoom and panning "
               "of the whole image.</p>") +
           learnMoreLink(QStringLiteral("4-Tessaro_Tools/About_Tessaro_Tools.htm"));
}

QCursor zoomCursor(const char* bitmap)
{
    return viewtools::bitmapCursor(6, 6, QString::fromLatin1(bitmap), QStringLiteral(":images/curs_mask_zoom.png"));
}

bool leftButton(const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton;
}

} // namespace

ZoomTool::ZoomTool(QWidget* menu, QWidget* toolBar)
    : RectangleTool(QStringLiteral("Zoom Tool"), QCoreApplication::translate("ZoomTool", "Zoom Tool"),
          viewtools::toolIcon(QStringLiteral(":images/tool_image_zoom.png")), QStringLiteral("Z"), zoomHelp(), menu,
          toolBar),
      zoomIn_(zoomCursor(":images/curs_data_zoomin.png")), zoomOut_(zoomCursor(":images/curs_data_zoomout.png")),
      unavailable_(zoomCursor(":images/curs_data_zoomunavailable.png"))
{
    setOptionsWidget(buildOptions());
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

ZoomTool::~ZoomTool() = default;

QWidget* ZoomTool::buildOptions()
{
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    auto* actual = new QPushButton(tr("Actual Pixels"));
    actual->setToolTip(tr("Show image with no zoom"));
    actual->setWhatsThis(tr("<p><b>Actual Pixels</b></p><p>Shows your image in its original form, with no zoom.</p>"));
    connect(actual, &QPushButton::clicked, this, &ZoomTool::actualPixelsSignal);
    auto* fit = new QPushButton(tr("Fit Screen"));
    fit->setToolTip(tr("Zoom to fit image on screen"));
    fit->setWhatsThis(
        tr("<p><b>Fit Screen</b></p><p>Adjusts the size of your image, automatically, to fit on your screen.</p>"));
    connect(fit, &QPushButton::clicked, this, &ZoomTool::fitScreenSignal);
    layout->addWidget(actual);
    layout->addWidget(fit);
    layout->addStretch();
    return panel;
}

ZoomTool::Cursor ZoomTool::currentCursor() const
{
    if (current_ == &zoomIn_)
        return Cursor::ZoomIn;
    return current_ == &zoomOut_ ? Cursor::ZoomOut : Cursor::Unavailable;
}

ShapePaintMode ZoomTool::targetDrawStyle(ArrowTarget* target) const
{
    return returnTool_ ? returnTool_->targetDrawStyle(target) : KwTool::targetDrawStyle(target);
}

void ZoomTool::useCursor(const QCursor* cursor)
{
    if (cursor == current_)
        return;
    current_ = cursor;
    viewtools::announceCursor(this, *current_);
}

void ZoomTool::chooseCursor(bool alt)
{
    alt_ = alt;
    if (alt && marquee_)
        return; // Alt pressed during a marquee: the marquee goes on as it began
    if (alt)
        useCursor(zoomOutEnabled_ ? &zoomOut_ : &unavailable_);
    else
        useCursor(zoomInEnabled_ ? &zoomIn_ : &unavailable_);
}

void ZoomTool::newShape(double x, double y)
{
    KwModel::instance()->setZoomRect(x, y, x, y);
}

Rectangle* ZoomTool::currentRectangle()
{
    // The model owns the zoom rectangle and lends it out read-only for painting; the tool
    // that made it drags its corner.
    return const_cast<Rectangle*>(KwModel::instance()->zoomRect());
}

void ZoomTool::finishShape(double x, double y)
{
    KwModel* model = KwModel::instance();
    Rectangle* rectangle = currentRectangle();
    if (!rectangle) { // a click without a drag
        emit zoomInSignal();
        return;
    }
    rectangle->setCorner(QPointF(x, y));
    const QRectF bounds = rectangle->rect();
    model->clearZoomRect();
    // A marquee that missed the image is (0, 0, -1, -1): nothing to zoom to.
    if (bounds.width() >= 0 && bounds.height() >= 0)
        emit zoomToRectSignal(ImageRectF(bounds));
}

void ZoomTool::mousePressed(QMouseEvent* event, double x, double y)
{
    chooseCursor(event->modifiers() & Qt::AltModifier);
    if (!leftButton(event))
        return;
    if (current_ == &zoomIn_) {
        marquee_ = true;
        RectangleTool::mousePressed(event, x, y);
    } else if (current_ == &zoomOut_) {
        emit zoomOutSignal();
    }
}

void ZoomTool::mouseMoved(QMouseEvent* event, double x, double y)
{
    chooseCursor(event->modifiers() & Qt::AltModifier);
    if (marquee_)
        RectangleTool::mouseMoved(event, x, y);
}

void ZoomTool::mouseReleased(QMouseEvent* event, double x, double y)
{
    if (leftButton(event) && marquee_) {
        RectangleTool::mouseReleased(event, x, y);
        marquee_ = false;
    }
    // The marquee has ended: an Alt still held now shows.
    chooseCursor(event->modifiers() & Qt::AltModifier);
}

void ZoomTool::mouseDoubleClicked(QMouseEvent* event, double, double)
{
    // The press and release before it zoomed once already; the release after it does nothing.
    chooseCursor(event->modifiers() & Qt::AltModifier);
    if (!leftButton(event))
        return;
    if (current_ == &zoomIn_)
        emit zoomInSignal();
    else if (current_ == &zoomOut_)
        emit zoomOutSignal();
}

void ZoomTool::keyEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt)
        chooseCursor(event->type() == QEvent::KeyPress);
}

void ZoomTool::escapePressed()
{
    if (!marquee_ && dragState() == Idle) {
        KwTool::escapePressed();
        return;
    }
    dropMarquee();
}

void ZoomTool::dropMarquee()
{
    marquee_ = false;
    resetDragState();
    KwModel::instance()->clearZoomRect();
}

// The cursor is chosen again for the Alt state last seen: a jump from the smallest zoom to
// the largest reports zoom-in lost and then zoom-out gained, which must not leave the
// zoom-out cursor (and an Alt-less click that zooms out) behind.
void ZoomTool::zoomInEnabledSlot(bool enabled)
{
    zoomInEnabled_ = enabled;
    chooseCursor(alt_);
}

void ZoomTool::zoomOutEnabledSlot(bool enabled)
{
    zoomOutEnabled_ = enabled;
    chooseCursor(alt_);
}

void ZoomTool::activate(KwTool* previous)
{
    returnTool_ = viewtools::returnToolAfter(previous);
    marquee_ = false;
    resetDragState();
}

void ZoomTool::deactivate(KwTool*)
{
    dropMarquee();
}
