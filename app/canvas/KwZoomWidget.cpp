/*
 * Keeps the zoom, the image's place in the widget and the pointer position, and passes mouse input
 * on to the current tool in image coordinates. Zoom changes go through setZoom, which resizes the
 * canvas; layoutImageRect then recomputes the image rectangle that the coordinate conversions
 * start from. Mouse events meet in forwardMouse, which moves the brush outline first and then
 * calls the tool. The outline and Patch preview are only recorded and invalidated here, and the
 * paint event draws them from that shared state. A preview starts in patchPreviewAvailableSlot and
 * is dropped through clearPreview, either directly or by way of endPreview.
 */
#include "canvas/KwZoomWidget.h"

#include "canvas/BrushingTool.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasHooks.h"
#include "canvas/DragDropReceiver.h"
#include "canvas/KwTool.h"
#include "canvas/TabFilter.h"
#include "model/ArrowTarget.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/TsSourceImage.h"
#include "support/PersistentOptions.h"

#include <QBitmap>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTabletEvent>

namespace {

// Source 1, Workspace 2, Cut-out 4 to the tab index 0..2; anything else -1.
int tabIndexOf(int tab)
{
    return tab == 1 ? 0 : tab == 2 ? 1 : tab == 4 ? 2 : -1;
}

bool sliderBeingDragged()
{
    // The slider pointer may be null, which counts as not being dragged.
    const QSlider* slider = BrushingTool::sizeSlider();
    return slider && slider->isSliderDown();
}

// The Patch's pixels in its rendered mask, read without touching it: every non-zero byte, since
// a preview's finish writes the status class it saw (1, 2, 4 or 8) into each of them.
QRegion maskRegion(const QImage& mask)
{
    // A new QImage has undefined contents, so the fill below is needed before single bits are set.
    // In this format the lowest bit of a byte is the leftmost pixel: x = 10 goes to byte 1, bit 2.
    // Index 1 is black because a bitmap takes black as set, and set pixels make up the region.
    QImage bits(mask.size(), QImage::Format_MonoLSB);
    bits.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bits.fill(0);
    for (int y = 0; y < mask.height(); ++y) {
        // Rows are fetched one at a time because scan lines are padded, so a row's stride can
        // exceed its width.
        const uchar* in = mask.constScanLine(y);
        uchar* out = bits.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (in[x] != 0)
                out[x >> 3] |= uchar(1u << (x & 7));
    }
    return QRegion(QBitmap::fromImage(bits, Qt::ThresholdDither));
}

} // namespace

QPixmap KwZoomWidget::crossCursorPixmap(const QColor& colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb c = colour.rgba();
    // Both ends stay inside the image: 8 + d runs from 12 to 16 and 8 - d from 4 down to 0. The
    // gap of pixels around (8, 8) leaves the spot under the pointer visible.
    for (int d = 4; d <= 8; ++d) {
        image.setPixel(8 + d, 8, c);
        image.setPixel(8, 8 + d, c);
        image.setPixel(8 - d, 8, c);
        image.setPixel(8, 8 - d, c);
    }
    return QPixmap::fromImage(image);
}

KwZoomWidget::KwZoomWidget() : QWidget(nullptr)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With these two attributes Qt does not clear the background before painting, so paintEvent
    // has to cover the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events arrive only while a button is held, and the brush outline
    // would not follow a hovering pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    KwModel* model = KwModel::instance();
    connect(model, &KwModel::tellImageChanged, this, &KwZoomWidget::imageChangedSlot);
    connect(model, &KwModel::workspaceImageReady, this, qOverload<>(&QWidget::update));
    connect(model, &KwModel::rectDirty, this, &KwZoomWidget::rectDirtySlot);
    connect(model, &KwModel::toolChanged, this, &KwZoomWidget::toolChangedSlot);
    connect(model, &KwModel::cursorChanged, this, &KwZoomWidget::cursorChangedSlot);
    connect(model, &KwModel::patchPreviewAvailable, this, &KwZoomWidget::patchPreviewAvailableSlot);
    new TabFilter(this);
}

KwZoomWidget::~KwZoomWidget() = default;

QSize KwZoomWidget::displayImageSize() const
{
    const TsSourceImage* image = KwModel::instance()->sourceImage();
    return image ? image->displayImage().size() : QSize();
}

double KwZoomWidget::workspaceScale() const
{
    // Widget pixels per workspace pixel. A divisor of 2 at zoom 1.5 gives 3.
    return KwModel::instance()->resolutionDivisor() * zoom_;
}

// Sets or multiplies the zoom through requestedZoom. When that yields no value the old zoom stays,
// but the size and the image rectangle are still worked out again, which a newly loaded image of
// another size depends on.
void KwZoomWidget::setZoom(bool absolute, double factor)
{
    if (const auto v = canvasgeometry::requestedZoom(zoom_, absolute, factor))
        zoom_ = *v;
    // The pointer keeps its place on the screen while the canvas is resized and scrolled.
    if (brushPosValid_ && !brushPosIsGlobal_) {
        // The stored position is relative to the old image origin, so it must be converted before
        // layoutImageRect replaces imageRect_.
        brushPos_ = mapToGlobal(brushPos_ + imageRect_.topLeft());
        brushPosIsGlobal_ = true;
    }
    const QSize s = sizeHint();
    if (s == size()) { // no resize event will follow
        layoutImageRect();
        update();
    }
    resize(s);
    // A hidden canvas gets its resize event only when shown; its image must be placed now.
    if (!isVisible())
        layoutImageRect();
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
    // The canvas is at least as large as its parent in both directions. A 400 × 300 zoomed image
    // in a 600 × 200 parent gives 600 × 300.
    return zoomedImageSize().expandedTo(parent);
}

void KwZoomWidget::layoutImageRect()
{
    // Places the image within sizeHint() rather than size(), so the result is right even before a
    // pending resize has been delivered.
    imageRect_ = displayImageSize().isEmpty()
        ? QRect(0, 0, 0, 0)
        : canvasgeometry::placeImage(zoomedImageSize(), sizeHint());
}

QPoint KwZoomWidget::brushPosition() const
{
    // brushPos_ has two frames: screen coordinates after a zoom, image-relative ones after a mouse
    // event or setBrushPosition. Read the position through this method unless the flag has been
    // checked.
    return brushPosIsGlobal_ ? mapFromGlobal(brushPos_) - imageRect_.topLeft() : brushPos_;
}

void KwZoomWidget::setBrushPosition(QPoint pos)
{
    brushPos_ = pos;
    brushPosValid_ = true;
    brushPosIsGlobal_ = false;
    updateBrushOutline();
}

void KwZoomWidget::imageChangedSlot()
{
    // Fits to the parent where there is one, since the canvas itself may be larger than the
    // visible area after an earlier zoom.
    fitToSize(parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size()));
}

void KwZoomWidget::rectDirtySlot(ImageRectF const& rect, DirtyHint hint, PatchPreviewWanted wanted)
{
    // clearPreview calls back into this slot with KeepPatchPreview, which is what stops the
    // recursion.
    if (wanted == DropPatchPreview)
        clearPreview();
    update(canvasgeometry::dirtyWidgetRect(rect, zoom_, hint, imageRect_.topLeft()));
}

void KwZoomWidget::toolChangedSlot(KwTool* tool)
{
    // Holding Space to pan around a preview is no choice of another tool.
    if (!KwTool::inToolSwitch())
        endPreview();
    if (tool)
        setCursor(tool->cursor());
    update();
}

void KwZoomWidget::cursorChangedSlot(const QCursor* cursor)
{
    if (cursor)
        setCursor(*cursor);
    updateBrushOutline();
}

void KwZoomWidget::viewTabChangedSlot(int tab)
{
    // An unknown tab gives -1, the same as before the first tab, and the canvas then paints as
    // plain background. Choosing the current tab again returns early and leaves a preview
    // standing.
    const int index = tabIndexOf(tab);
    if (index == viewTabIndex_)
        return;
    // The preview shows in the Workspace tab: coming back there shows the masks.
    if (viewTabIndex_ == kWorkspaceIndex)
        endPreview();
    viewTabIndex_ = index;
    const KwTool* tool = KwTool::currentTool();
    // The tool's tabs are bit flags, so the test needs the raw tab value and not the index. A tool
    // that does not work in this tab gets the arrow.
    setCursor(tool && (tool->viewTabs() & tab) ? tool->cursor() : QCursor(Qt::ArrowCursor));
    update();
}

bool KwZoomWidget::showsBrushOutline() const
{
    const KwTool* tool = KwTool::currentTool();
    // While the size slider is dragged the outline shows even with the pointer off the canvas, so
    // the new size can be seen.
    return tool && tool->isBrush() && viewTabIndex_ == kWorkspaceIndex && (brushPosValid_ || sliderBeingDragged());
}

QRect KwZoomWidget::currentOutlineArea() const
{
    const double s = workspaceScale();
    // The position is divided into workspace pixels, the unit of the brush size. At a scale of 4,
    // an offset of 40 widget pixels is workspace pixel 10.
    return canvasgeometry::outlineArea(QPointF(brushPosition()) / s, BrushingTool::brushSize(), s,
                                       imageRect_.topLeft());
}

// outlineRect_ holds what the last paint drew; drawBrushOutline writes it, and this method only
// reads or clears it. The old area must be repainted too, or a stale ring would stay on the opaque
// canvas.
void KwZoomWidget::updateBrushOutline()
{
    const KwTool* tool = KwTool::currentTool();
    if (showsBrushOutline()) {
        const Qt::CursorShape toolShape = tool->cursor().shape();
        const Qt::CursorShape shape = toolShape == Qt::BitmapCursor ? Qt::ArrowCursor : toolShape;
        if (cursor().shape() != shape) // every pointer move comes here
            setCursor(QCursor(shape));
        const QRect area = currentOutlineArea();
        // Overlapping areas are joined into one update. Distant ones are updated apart, which
        // avoids asking for the whole box between them.
        if (area.intersects(outlineRect_)) {
            update(area.united(outlineRect_));
        } else {
            update(area);
            update(outlineRect_);
        }
    } else if (outlineRect_.isValid()) {
        update(outlineRect_);
        outlineRect_ = QRect();
    }
    // Runs last so that it overrides the shape set above when the slider shows the outline while
    // the pointer is away.
    if (!brushPosValid_ && tool && tool->isBrush())
        setCursor(QCursor(crossCursorPixmap(tool->cursorColour()), 8, 8));
}

void KwZoomWidget::forwardMouse(QMouseEvent* event, ToolCall call, bool press)
{
    brushPos_ = event->position().toPoint() - imageRect_.topLeft();
    brushPosIsGlobal_ = false;
    brushPosValid_ = true;
    updateBrushOutline();
    KwTool* tool = KwTool::currentTool();
    if (tool && tool->isEnabled() && tool->worksInCurrentViewTab()) {
        // Must come before isClickEnd, which reads the previous drag state that this call updates.
        tool->updateDragState(event);
        // The hand and zoom tools keep a preview while they drag, not on a click.
        if (tool->clearsPreviewOnPress() ? press : isClickEnd(*tool, event))
            endPreview();
        // Exact image coordinates: the fractional pointer position, not the rounded one.
        const QPointF p = (event->position() - QPointF(imageRect_.topLeft())) / zoom_;
        (tool->*call)(event, p.x(), p.y());
    } else if (press) {
        canvashooks::beep();
    }
}

void KwZoomWidget::mousePressEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mousePressed, true); }
void KwZoomWidget::mouseMoveEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mouseMoved, false); }
void KwZoomWidget::mouseReleaseEvent(QMouseEvent* e) { forwardMouse(e, &KwTool::mouseReleased, false); }
void KwZoomWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    forwardMouse(e, &KwTool::mouseDoubleClicked, false);
}

void KwZoomWidget::tabletEvent(QTabletEvent* event)
{
    // Without an options object pressure counts as on. lastPressure_ starts at -1, so even a first
    // reading of 0 differs from it and is recorded.
    const PersistentOptions* options = PersistentOptions::instance();
    const bool pressureOn = options ? options->useTabletPressure : true;
    const KwTool* tool = KwTool::currentTool();
    if (pressureOn && tool && tool->isBrush() && event->pointerType() == QPointingDevice::PointerType::Pen) {
        const double pressure = event->pressure();
        // A pressure of 0 is recorded as the last one but never switches the scaling on.
        if (pressure != lastPressure_) {
            lastPressure_ = pressure;
            if (pressure != 0.0)
                BrushingTool::setTabletPressure(pressure);
        }
    }
    // The toolkit delivers an ignored tablet event again as a mouse event.
    event->ignore();
}

void KwZoomWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Cleared before the update so that the outline is erased and a brush gets its cross cursor.
    brushPosValid_ = false;
    updateBrushOutline();
}

void KwZoomWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    update();
    if (brushPosValid_ && !brushPosIsGlobal_) {
        // If scrolling moves the canvas from y = 0 to y = -50, a pointer at 100 relative to the
        // image becomes 150. A position held in screen coordinates needs no such correction.
        brushPos_ += event->oldPos() - event->pos(); // the pointer stays where it is on the screen
        updateBrushOutline();
    } else if (outlineRect_.isValid()) {
        updateBrushOutline();
    }
}

void KwZoomWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutImageRect();
}

void KwZoomWidget::contextMenuEvent(QContextMenuEvent* event)
{
    KwModel* model = KwModel::instance();
    if (!model->sourceImage() || viewTabIndex_ != kWorkspaceIndex)
        return;
    // Emitted before the active target is read, so a directly connected slot can first activate
    // what lies under the pointer and the menu then matches it.
    emit activateArrowTargetAt((QPointF(event->pos()) - QPointF(imageRect_.topLeft())) / zoom_);
    ArrowTarget* target = model->activeRegion();
    if (!target)
        target = model->activeForcedEdge();
    QMenu menu;
    using canvashooks::MenuPart;
    if (target && target->asRegion()) {
        menu.addAction(model->action(KwModel::AutoFillKeepAction));
        menu.addAction(model->action(KwModel::AutoFillDeleteAction));
        menu.addAction(model->action(KwModel::PreviewPatchAction));
        menu.addSeparator();
        menu.addAction(model->action(KwModel::DeletePatchAction));
        menu.addAction(model->action(KwModel::EraseMaskAction));
        menu.addAction(model->action(KwModel::ProtectPatchAction));
        menu.addSeparator();
        menu.addActions(canvashooks::menuActions(MenuPart::PatchWindowToggles));
    } else if (target && target->isForcedEdge()) {
        menu.addAction(model->action(KwModel::DeleteForcedEdgeAction));
    } else if (target) {
        // A target that is neither a region nor a forced edge gets no menu at all.
        return;
    } else {
        menu.addActions(canvashooks::menuActions(MenuPart::ImageActions));
        const QList<QAction*> colour = canvashooks::menuActions(MenuPart::ColourWindowToggle);
        if (!colour.isEmpty()) {
            menu.addSeparator();
            menu.addActions(colour);
        }
    }
    canvashooks::runMenu(menu, event->globalPos());
}

void KwZoomWidget::patchPreviewAvailableSlot(const KwRegion* region)
{
    if (!region)
        return;
    auto* patch = const_cast<KwRegion*>(region);
    const Shape* shape = patch->shape();
    const QImage mask = shape ? shape->pixelState().renderedImage() : patch->mask();
    // maskRegion reads one byte per pixel, so other formats are turned away. This happens before
    // previewOwner_ is set, and a rejected mask leaves the existing preview as it was.
    if (mask.isNull() || mask.format() != QImage::Format_Indexed8)
        return;
    previewOwner_ = patch;
    const int d = KwModel::instance()->resolutionDivisor();
    // The mask is in workspace pixels and the clip in image pixels. With a divisor of 2 and an
    // offset of (10, 5), mask pixel (3, 0) covers image columns 26 and 27 on rows 10 and 11.
    QRegion clip = maskRegion(mask);
    if (d != 1)
        clip = QTransform::fromScale(d, d).map(clip);
    previewRegion_ = clip.translated(mask.offset() * d);
}

const KwRegion* KwZoomWidget::previewOwner() const
{
    return previewOwner_.data();
}

void KwZoomWidget::endPreview()
{
    // clearPreview resets the model's rectangle only when a Patch preview was held. The second
    // call also removes a rectangle that has no owner.
    clearPreview();
    KwModel::instance()->clearPreviewRect();
}

bool KwZoomWidget::isClickEnd(const KwTool& tool, const QMouseEvent* event)
{
    // The previous state must still be Pressed: a drag in between would have changed it, and its
    // release is then not a click.
    return event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton &&
           tool.previousDragState() == KwTool::Pressed;
}

void KwZoomWidget::clearPreview()
{
    KwModel* model = KwModel::instance();
    // The owner's bounds are invalidated while the pointer is still set, because they cannot be
    // had afterwards. The QPointer turns null if the region is destroyed, so the clip region is
    // tested separately below and is dropped even without an owner.
    if (previewOwner_) {
        rectDirtySlot(previewOwner_->bounds(), DirtyExact, KeepPatchPreview);
        previewOwner_ = nullptr;
        model->clearPreviewRect();
    }
    if (!previewRegion_.isEmpty() && previewRegion_.boundingRect().isValid()) {
        previewRegion_ = QRegion();
        model->clearPreviewRect();
    }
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
