#include "canvas/KwZoomWidget.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/DragDropReceiver.h"
#include "canvas/KwTool.h"
#include "canvas/TabFilter.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {

std::function<void()>& beepHook()
{
    static std::function<void()> hook = [] { QApplication::beep(); };
    return hook;
}

// Source 1, Workspace 2, Cut-out 4 to the tab index 0..2; anything else -1.
int tabIndexOf(int tab)
{
    return tab == 1 ? 0 : tab == 2 ? 1 : tab == 4 ? 2 : -1;
}

} // namespace

void KwZoomWidget::setBeepHook(std::function<void()> beep)
{
    beepHook() = beep ? std::move(beep) : [] {};
}

KwZoomWidget::KwZoomWidget() : QWidget(nullptr)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setAcceptDrops(true);
    KwModel* model = KwModel::instance();
    if (model) {
        connect(model, &KwModel::tellImageChanged, this, &KwZoomWidget::imageChangedSlot);
        connect(model, &KwModel::rectDirty, this, &KwZoomWidget::rectDirtySlot);
        connect(model, &KwModel::toolChanged, this, &KwZoomWidget::toolChangedSlot);
    }
    new TabFilter(this);
}

QSize KwZoomWidget::displayImageSize() const
{
    const KwModel* model = KwModel::instance();
    const TsSourceImage* image = model ? model->sourceImage() : nullptr;
    return image ? image->displayImage().size() : QSize();
}

void KwZoomWidget::setZoom(bool absolute, double factor)
{
    if (const auto v = canvasgeometry::requestedZoom(zoom_, absolute, factor))
        zoom_ = *v;
    const QSize s = sizeHint();
    if (s == size()) { // no resize event will follow
        layoutImageRect();
        update();
    }
    resize(s);
}

void KwZoomWidget::fitToSize(QSizeF target)
{
    setZoom(true, canvasgeometry::fitZoom(displayImageSize(), target));
}

QSize KwZoomWidget::zoomedImageSize() const
{
    const QSize image = displayImageSize();
    return image.isEmpty() ? QSize(0, 0) : canvasgeometry::zoomedSize(image, zoom_);
}

QSize KwZoomWidget::sizeHint() const
{
    const QSize parent = parentWidget() ? parentWidget()->size() : QSize(0, 0);
    return zoomedImageSize().expandedTo(parent);
}

void KwZoomWidget::layoutImageRect()
{
    imageRect_ = displayImageSize().isEmpty()
        ? QRect(0, 0, 0, 0)
        : canvasgeometry::placeImage(zoomedImageSize(), sizeHint());
}

void KwZoomWidget::imageChangedSlot()
{
    fitToSize(parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size()));
}

void KwZoomWidget::rectDirtySlot(ImageRectF const& rect, DirtyHint hint, PatchPreviewWanted)
{
    update(canvasgeometry::dirtyWidgetRect(rect, zoom_, hint, imageRect_.topLeft()));
}

void KwZoomWidget::toolChangedSlot(KwTool* tool)
{
    if (tool)
        setCursor(tool->cursor());
    update();
}

void KwZoomWidget::viewTabChangedSlot(int tab)
{
    const int index = tabIndexOf(tab);
    if (index == viewTabIndex_)
        return;
    viewTabIndex_ = index;
    const KwTool* tool = KwTool::currentTool();
    setCursor(tool && (tool->viewTabs() & tab) ? tool->cursor() : QCursor(Qt::ArrowCursor));
    update();
}

void KwZoomWidget::forwardMouse(QMouseEvent* event, ToolCall call, bool press)
{
    brushPos_ = event->position().toPoint() - imageRect_.topLeft();
    brushPosValid_ = true;
    KwTool* tool = KwTool::currentTool();
    if (tool && tool->isEnabled() && tool->worksInCurrentViewTab()) {
        tool->updateDragState(event);
        // Exact image coordinates: the fractional pointer position, not the rounded one.
        const QPointF p = (event->position() - QPointF(imageRect_.topLeft())) / zoom_;
        (tool->*call)(event, p.x(), p.y());
    } else if (press) {
        beepHook()();
    }
}

void KwZoomWidget::mousePressEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mousePressed, true); }
void KwZoomWidget::mouseMoveEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mouseMoved, false); }
void KwZoomWidget::mouseReleaseEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mouseReleased, false); }
void KwZoomWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    forwardMouse(e, &KwTool::mouseDoubleClicked, false);
}

void KwZoomWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutImageRect();
}

void KwZoomWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(QPalette::Window));
    const KwModel* model = KwModel::instance();
    const TsSourceImage* image = model ? model->sourceImage() : nullptr;
    if (viewTabIndex_ < 0 || !image || imageRect_.isEmpty())
        return;
    // Nearest-neighbour scaling: zoomed pixels show as blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(imageRect_.topLeft());
    painter.scale(zoom_, zoom_);
    painter.drawImage(QPointF(0, 0), image->displayImage());
}

void KwZoomWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (DragDropReceiver::canAccept(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KwZoomWidget::dropEvent(QDropEvent* event)
{
    if (DragDropReceiver* receiver = DragDropReceiver::instance())
        receiver->handleDrop(event);
}
