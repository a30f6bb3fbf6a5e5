// The canvas's paint event: the layers of each view tab, the brush outline and the wash.
#include "canvas/KwZoomWidget.h"

#include "canvas/BrushFootprint.h"
#include "canvas/BrushingTool.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasHooks.h"
#include "canvas/KwTool.h"
#include "model/ArrowTarget.h"
#include "model/Brushing.h"
#include "model/KwBrushing.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/Rectangle.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"
#include "support/PersistentOptions.h"

#include <QAction>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Replaces the painter's clip for its lifetime and gives the old one back.
class ClipRegionGuard {
public:
    // The old clip is saved before the new one replaces it; hadClip_ is declared ahead of saved_
    // because the latter's initialiser reads it. Clip regions are in the painter's logical
    // coordinates, so the transform must be the same when the guard is destroyed as when it was
    // made.
    ClipRegionGuard(QPainter& painter, const QRegion& region)
        : painter_(painter), hadClip_(painter.hasClipping() && !painter.clipRegion().isEmpty()),
          saved_(hadClip_ ? painter.clipRegion() : QRegion())
    {
        painter_.setClipRegion(region);
    }
    // Without an earlier clip, clipping is switched off rather than set to the empty saved region,
    // which would hide all later drawing.
    ~ClipRegionGuard()
    {
        if (hadClip_)
            painter_.setClipRegion(saved_);
        else
            painter_.setClipping(false);
    }
    // A copy would restore the clip a second time, possibly after other code had changed it.
    ClipRegionGuard(const ClipRegionGuard&) = delete;
    ClipRegionGuard& operator=(const ClipRegionGuard&) = delete;

private:
    QPainter& painter_;
    bool hadClip_;
    QRegion saved_;
};

QPen cosmeticPen(const QColor& colour)
{
    QPen pen(colour, 1.0);
    // A cosmetic pen keeps its width of one device pixel under any transform, so lines do not
    // thicken with the zoom.
    pen.setCosmetic(true);
    return pen;
}

// Snaps an image rectangle outward to the workspace pixel grid (divisor d).
QRectF snapToWorkspace(const QRectF& r, double d)
{
    // With d = 4, an extent from 5 to 10 becomes 4 to 12, so its width grows from 5 to 8. Rounding
    // outward keeps partly exposed workspace pixels in the repaint.
    const double x0 = std::floor(r.left() / d) * d;
    const double y0 = std::floor(r.top() / d) * d;
    const double x1 = std::ceil(r.right() / d) * d;
    const double y1 = std::ceil(r.bottom() / d) * d;
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// Turns an image rectangle into workspace coordinates when d is the resolution divisor.
QRectF divided(const QRectF& r, double d)
{
    return QRectF(r.x() / d, r.y() / d, r.width() / d, r.height() / d);
}

// A one-bit image's set bits in one opaque colour, the clear ones transparent.
QImage tintedBits(QImage bits, const QColor& colour)
{
    // The image is taken by value and detaches when its colour table is set, so the caller's bits
    // keep their own colours.
    bits.setColorTable({qRgba(0, 0, 0, 0), colour.rgba()});
    return bits;
}

QColor namedColour(PersistentOptions::ColourIndex index)
{
    if (PersistentOptions* options = PersistentOptions::instance())
        return options->colour(index).color();
    return PersistentOptions::defaultColour(index);
}

// Whether an image point lies in the Patch: its shape, or its mask without one.
bool regionContains(KwRegion* region, const QPointF& p)
{
    // The shape is asked in image coordinates and takes precedence over the mask.
    if (const Shape* shape = region->shape())
        return shape->contains(p);
    const QImage& mask = region->mask();
    if (mask.isNull() || mask.format() != QImage::Format_Indexed8)
        return false;
    const int d = KwModel::instance()->resolutionDivisor();
    // The point goes to workspace pixels and then into the mask's own frame. With d = 2 and an
    // offset of 1, x = 7.5 gives floor(3.75) - 1 = 2. Floor matters left of the origin: a plain
    // cast would turn -0.5 into pixel 0.
    const QPoint w = QPoint(int(std::floor(p.x() / d)), int(std::floor(p.y() / d))) - mask.offset();
    return mask.valid(w) && mask.pixelIndex(w) != 0;
}

// The wash's current brightness and the change per paint. The values outlive a paint event, so
// successive repaints get different tints and can be told apart.
struct WashState {
    int level = 255;
    int step = 15;
};

WashState& wash()
{
    static WashState state; // process-wide, GUI thread
    return state;
}

} // namespace

// Opens the painter on the widget, which Qt allows only during its paint event. The matrices and
// rectangles are still unset here; paintImage fills them in before a layer uses them.
KwZoomWidget::CanvasPainter::CanvasPainter(KwZoomWidget* c, QPaintEvent*)
    : painter(std::make_unique<QPainter>(c)), source(KwModel::instance()->sourceImage()), canvas(c),
      divisor(KwModel::instance()->resolutionDivisor())
{
}

// Creates the action once and makes it a child of the canvas, which then deletes it. Adding it to
// the widget is what makes the shortcut work without a menu.
void KwZoomWidget::ensureWashAction()
{
    if (wash_)
        return;
    wash_ = new QAction(QStringLiteral("wash"), this);
    wash_->setShortcut(QKeySequence(QStringLiteral("Shift+F6")));
    wash_->setCheckable(true);
    wash_->setChecked(false);
    addAction(wash_);
}

void KwZoomWidget::paintEvent(QPaintEvent* event)
{
    ensureWashAction();
    CanvasPainter cp(this, event);
    // The canvas is opaque: before the first tab, without an image and while the image is
    // zoomed to nothing it shows the Window brush rather than whatever was under it.
    if (viewTabIndex_ < 0 || !cp.source || !imageRect_.isValid()) {
        cp.p().fillRect(event->rect(), palette().brush(QPalette::Window));
        return;
    }
    // Also with the image at (0, 0): a canvas one pixel wider than the image centres it at 0
    // and leaves a one-pixel margin.
    if (!imageRect_.contains(event->rect()))
        cp.p().fillRect(event->rect(), palette().brush(QPalette::Window));
    paintImage(cp, event);
}

// Sets up the coordinate frames and then paints from back to front, so the order of the calls
// decides what covers what. In the Workspace tab the Patch preview comes after the mask, highlight
// and edges to hide them, and the outlines, strokes and brush stay on top of it.
void KwZoomWidget::paintImage(CanvasPainter& cp, QPaintEvent* event)
{
    QPainter& p = cp.p();
    // Nearest-neighbour scaling: zoomed pixels show as blocks.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The scaling applies to a point first and the shift second: at zoom 2 with the image at x =
    // 30, image x 10 lands on widget x 50.
    cp.imageMatrix = QTransform().translate(imageRect_.x(), imageRect_.y()).scale(zoom_, zoom_);
    cp.inverseMatrix = cp.imageMatrix.inverted();
    // In a QTransform product the left factor applies first, so this goes from workspace to image
    // and then to widget.
    cp.workspaceMatrix = QTransform::fromScale(cp.divisor, cp.divisor) * cp.imageMatrix;
    // Not cut to the image, so it can reach into the margin; arrow targets and the zoom rectangle
    // use it for that reason.
    cp.exposed = cp.inverseMatrix.mapRect(QRectF(event->rect()));
    const QRect over = event->rect() & imageRect_;
    const QRectF imageBounds(QPointF(0, 0), QSizeF(displayImageSize()));
    // Source rectangles on whole workspace pixels: no resampling of partial pixels.
    cp.visible = over.isEmpty() ? QRectF(0, 0, -1, -1)
                                : snapToWorkspace(cp.inverseMatrix.mapRect(QRectF(over)), cp.divisor) & imageBounds;
    p.setTransform(cp.imageMatrix);
    const bool visible = cp.visible.width() > 0 && cp.visible.height() > 0;
    if (visible)
        drawBaseLayer(cp);
    if (viewTabIndex_ == kCutoutIndex) {
        drawArrowTargets(cp);
        drawZoomRect(cp);
    } else if (viewTabIndex_ == kWorkspaceIndex) {
        if (visible) {
            drawMaskOverlay(cp);
            drawColourHighlight(cp);
            drawObjectEdges(cp);
        }
        // Called without the visible test because it checks its own intersection with cp.visible.
        drawPatchPreview(cp);
        drawArrowTargets(cp);
        if (visible && !KwModel::instance()->brushStrokes().isEmpty())
            drawStrokes(cp);
        drawBrushOutline(cp);
        drawZoomRect(cp);
        drawRectPreview(cp);
    }
    drawWash(cp, event);
}

void KwZoomWidget::drawWorkspaceLayer(CanvasPainter& cp, const QPixmap& pixmap)
{
    cp.p().setTransform(cp.imageMatrix);
    // The target is in image pixels and the source in workspace pixels. With a divisor of 2, the
    // target (8, 4, 16, 8) reads the source (4, 2, 8, 4).
    cp.p().drawPixmap(cp.visible, pixmap, divided(cp.visible, cp.divisor));
}

void KwZoomWidget::drawWorkspaceLayer(CanvasPainter& cp, const QImage& image)
{
    cp.p().setTransform(cp.imageMatrix);
    cp.p().drawImage(cp.visible, image, divided(cp.visible, cp.divisor));
}

// Paints the background pattern and the cut-out over it within r, given in image coordinates. It
// serves the Cut-out tab and both previews, and leaves the image matrix set on the painter, which
// drawRectPreview relies on.
void KwZoomWidget::drawCutoutInto(CanvasPainter& cp, const QRectF& r)
{
    QPainter& p = cp.p();
    p.setTransform(cp.imageMatrix);
    // The pattern keeps its screen size and stays fixed to the canvas at any zoom.
    QBrush background = canvashooks::backgroundBrush();
    // The inverse matrix cancels the painter's image matrix for the brush alone.
    background.setTransform(cp.inverseMatrix);
    p.fillRect(r, background);
    TsSourceImage* cutout = KwModel::instance()->workingImage();
    if (!cutout)
        return;
    // A stale display must be refreshed before the pixmap is fetched, or the old cut-out would be
    // painted.
    if (cutout->displayStale())
        cutout->refreshDisplay();
    p.drawPixmap(r, KwModel::instance()->cutoutPixmap(), r);
}

void KwZoomWidget::drawBaseLayer(CanvasPainter& cp)
{
    QPainter& p = cp.p();
    if (viewTabIndex_ == kSourceIndex) {
        // The display pixmap has image resolution, so target and source are the same rectangle.
        p.drawPixmap(cp.visible, cp.source->displayPixmap(), cp.visible);
    } else if (viewTabIndex_ == kWorkspaceIndex) {
        p.fillRect(cp.visible, canvashooks::backgroundBrush());
        // The workspace pixmap is built on first use, on a thread of its own for a camera
        // photo: meanwhile the same picture shows from the display pixmap, until
        // workspaceImageReady repaints.
        if (KwModel::instance()->startWorkspaceImage())
            drawWorkspaceLayer(cp, cp.source->workspacePixmap());
        else
            p.drawPixmap(cp.visible, cp.source->displayPixmap(), cp.visible);
    } else if (viewTabIndex_ == kCutoutIndex) {
        drawCutoutInto(cp, cp.visible);
    }
}

void KwZoomWidget::drawMaskOverlay(CanvasPainter& cp)
{
    KwStatusArray* status = KwModel::instance()->statusArray();
    if (!status)
        return;
    // The overlay's colours carry the mask opacity already. Its premultiplied display is
    // kept by the overlay and redone only where the statuses changed, not per paint.
    const QImage& display = status->overlayDisplay();
    if (!display.isNull())
        drawWorkspaceLayer(cp, display);
}

void KwZoomWidget::drawColourHighlight(CanvasPainter& cp)
{
    const KwStatusArray* status = KwModel::instance()->statusArray();
    if (!status || status->highlightImage().isNull() || !canvashooks::colourHighlightShown())
        return;
    const QImage& highlight = status->highlightImage();
    // The tint comes from colour table entry 1, so a shorter table has nothing to show.
    if (highlight.colorCount() < 2)
        return;
    // The highlight is in workspace pixels. Only the exposed part is copied and tinted, which
    // keeps small repaints cheap on a large image.
    const QRect part = divided(cp.visible, cp.divisor).toAlignedRect() & highlight.rect();
    if (part.isEmpty())
        return;
    // Rebuilt from the three channels so that the entry's own alpha is dropped and the highlight
    // is opaque.
    const QColor colour = QColor::fromRgb(qRgb(qRed(highlight.color(1)), qGreen(highlight.color(1)),
                                               qBlue(highlight.color(1))));
    // The part is placed at its workspace position, so it needs the workspace matrix; the image
    // matrix is put back afterwards.
    cp.p().setTransform(cp.workspaceMatrix);
    cp.p().drawImage(QRectF(part), tintedBits(highlight.copy(part), colour));
    cp.p().setTransform(cp.imageMatrix);
}

void KwZoomWidget::drawObjectEdges(CanvasPainter& cp)
{
    if (!canvashooks::showObjectEdges())
        return;
    KwModel* model = KwModel::instance();
    // The edges depend on the active region; a null scope means there are none to draw.
    const SegmentationStuff* scope = model->edgeScope(model->activeRegion());
    if (!scope)
        return;
    QPainter& p = cp.p();
    p.setTransform(cp.imageMatrix);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(cosmeticPen(QColor(0, 0, 255)));
    scope->edgeOutlines().paint(&p, cp.visible);
}

// Shows the cut-out through the Patch's own pixels. It needs the model's rectangle, a clip region
// and an owner that still exists; drawRectPreview handles the case without an owner, so the two do
// not both draw.
void KwZoomWidget::drawPatchPreview(CanvasPainter& cp)
{
    const Rectangle* preview = KwModel::instance()->previewRect();
    if (!preview || previewRegion_.isEmpty() || !previewOwner_)
        return;
    const QRectF r = preview->bounds().toRectF() & cp.visible;
    if (!r.isValid())
        return;
    // previewRegion_ is in image coordinates, so this matrix must be set before the guard installs
    // the clip.
    cp.p().setTransform(cp.imageMatrix);
    cp.p().setPen(cosmeticPen(Qt::white));
    ClipRegionGuard clip(cp.p(), previewRegion_);
    drawCutoutInto(cp, r);
}

void KwZoomWidget::drawArrowTargets(CanvasPainter& cp)
{
    QPainter& p = cp.p();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(cp.imageMatrix);
    p.setBrush(Qt::NoBrush);
    // The pen is scaled with the image, so its width is divided by the zoom: at zoom 0.5 it is 10
    // image pixels, which show as 5.
    const double width = 5.0 / zoom_; // five widget pixels at any zoom
    const KwTool* tool = KwTool::currentTool();
    for (ArrowTarget* target : KwModel::instance()->arrowTargets()) {
        Shape* shape = target->shape();
        if (!shape)
            continue;
        const ShapePaintMode style = tool ? tool->targetDrawStyle(target) : ShapePlain;
        // Outside the Workspace tab a target shows only while the tool gives it the drawing style.
        if (viewTabIndex_ != kWorkspaceIndex && style != ShapeDrawing)
            continue;
        p.setPen(QPen(target->outlineColour(), width));
        shape->paint(&p, cp.exposed, style, width);
    }
}

void KwZoomWidget::drawStrokes(CanvasPainter& cp)
{
    KwModel* model = KwModel::instance();
    const KwStatusArray* status = model->statusArray();
    const QImage& overlay = status ? status->overlayImage() : QImage();
    // Strokes take the opacity of the overlay's first colour, so they match the mask around them.
    // Without an overlay or a colour table it is 128. The floor of 30 below keeps strokes visible
    // when the mask is nearly transparent: an alpha of 10 becomes 30.
    const int alpha = overlay.isNull() || overlay.colorCount() == 0 ? 128 : qAlpha(overlay.color(0));
    QColor colour = namedColour(PersistentOptions::PatchOrForcedEdge);
    colour.setAlpha(std::max(alpha, 30));
    QPainter& p = cp.p();
    p.setTransform(cp.imageMatrix);
    for (KwBrushing* stroke : model->brushStrokes()) {
        // A pen of width 0 is cosmetic, one device pixel wide at any zoom.
        p.setPen(QPen(colour, 0));
        stroke->brushing().paint(&p, cp.visible, ShapeFilled, 0);
    }
}

// Draws the brush ring with a mark at its centre, in workspace coordinates, and records the area
// covered so that updateBrushOutline can erase it later.
void KwZoomWidget::drawBrushOutline(CanvasPainter& cp)
{
    if (!showsBrushOutline())
        return;
    const KwTool* tool = KwTool::currentTool();
    QPainter& p = cp.p();
    const double s = workspaceScale();
    const double size = BrushingTool::brushSize();
    const double r = size / 2.0;
    const QPointF c = QPointF(brushPosition()) / s;
    const QRectF brush(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const double radius = canvasgeometry::outlineRadius(size, s);
    const QRectF outline(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // Both rectangles are in workspace pixels here. When the outline lies outside the exposed part
    // nothing is drawn, and outlineRect_ keeps the area painted before.
    if (!outline.intersects(divided(cp.exposed, cp.divisor)))
        return;
    p.setTransform(cp.workspaceMatrix);
    QColor colour = tool->cursorColour();
    // Only when a workspace pixel is larger than a widget pixel can the blocks of the footprint be
    // told from the round outline.
    if (s > 1.0) {
        // The footprint: exactly the workspace pixels one dab of the brush paints.
        const BrushFootprint footprint = brushFootprint(c, size);
        colour.setAlpha(45);
        p.drawImage(QPointF(footprint.origin), tintedBits(footprint.bits, colour));
    }
    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    colour.setAlpha(220);
    // The black ring lies slightly outside the brush edge and the white one slightly inside, with
    // the coloured ring drawn last between them. The contrast keeps the edge readable on light and
    // dark pictures. Dividing by s holds the spacing constant on screen.
    const double t = 0.1 / s; // a tenth of a screen pixel
    p.setPen(cosmeticPen(Qt::black));
    p.drawEllipse(brush.adjusted(-t, -t, t, t));
    p.setPen(cosmeticPen(Qt::white));
    p.drawEllipse(brush.adjusted(t, t, -t, -t));
    p.setPen(cosmeticPen(colour));
    p.drawEllipse(brush);

    p.setRenderHint(QPainter::Antialiasing, false);
    // One widget pixel in workspace units, so the centre marks keep their size at any zoom.
    const double u = 1.0 / s;
    KwRegion* active = KwModel::instance()->activeRegion();
    // The centre is multiplied by the divisor because regionContains expects image coordinates.
    // Inside the active Patch the mark is four corners and a dot, elsewhere a cross.
    if (active && regionContains(active, c * cp.divisor)) {
        for (const QPointF sign : {QPointF(1, 1), QPointF(1, -1), QPointF(-1, 1), QPointF(-1, -1)}) {
            // Each corner sits 4.8 widget pixels from the centre on both axes, and its two legs
            // run 2.4 back towards the centre lines. At s = 4 that is 1.2 and 0.6 workspace
            // pixels.
            const QPointF corner = c + 4.8 * u * sign;
            p.drawLine(corner, corner - QPointF(2.4 * u * sign.x(), 0));
            p.drawLine(corner, corner - QPointF(0, 2.4 * u * sign.y()));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawPoint(c);
    } else {
        // Arms from 4 to 8 widget pixels, the same reach as in crossCursorPixmap, so the mark
        // looks alike when the pointer leaves the canvas.
        for (const QPointF arm : {QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0), QPointF(0, -1)})
            p.drawLine(c + 4 * u * arm, c + 8 * u * arm);
    }
    // Uses the same function as currentOutlineArea, so the recorded and the requested repaint
    // areas agree.
    outlineRect_ = canvasgeometry::outlineArea(c, size, s, imageRect_.topLeft());
}

void KwZoomWidget::drawZoomRect(CanvasPainter& cp)
{
    const Rectangle* zoomRect = KwModel::instance()->zoomRect();
    if (!zoomRect)
        return;
    const QRectF r = zoomRect->bounds().toRectF() & cp.exposed;
    // Also true for a rectangle of zero width or height, which draws nothing.
    if (r.isEmpty())
        return;
    QPainter& p = cp.p();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(cp.imageMatrix);
    p.setPen(cosmeticPen(Qt::white));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void KwZoomWidget::drawRectPreview(CanvasPainter& cp)
{
    const Rectangle* preview = KwModel::instance()->previewRect();
    // A Patch preview has an owner and is drawn clipped by drawPatchPreview; this one shows the
    // plain rectangle with a frame.
    if (!preview || previewOwner_)
        return;
    const QRectF r = preview->bounds().toRectF() & cp.visible;
    if (!(r.width() > 0 && r.height() > 0))
        return;
    // Comes first so that the frame lies on top of the cut-out, and so that the image matrix is
    // set for it.
    drawCutoutInto(cp, r);
    cp.p().setPen(cosmeticPen(Qt::white));
    cp.p().setBrush(Qt::NoBrush);
    cp.p().drawRect(r);
}

// Tints what this paint event repainted, to make repaints visible. It runs last so that the tint
// lies over the other layers.
void KwZoomWidget::drawWash(CanvasPainter& cp, QPaintEvent* event)
{
    if (!wash_ || !wash_->isChecked())
        return;
    WashState& state = wash();
    // The level swings between 0 and 255. From the start, 255 + 15 exceeds the range, so it is
    // held at 255 and the step becomes -15; the next paint gives 240. Below 0 it turns back in the
    // same way.
    state.level += state.step;
    if (state.level > 255) {
        state.level = 255;
        state.step = -state.step;
    } else if (state.level < 0) {
        state.level = 0;
        state.step = -state.step;
    }
    QPainter& p = cp.p();
    // The event's rectangle is in widget coordinates. The clip region is read after the reset so
    // that it comes in the same frame.
    p.resetTransform();
    const QColor tint(state.level, state.level, 0, 70);
    const QRegion clip = p.hasClipping() ? p.clipRegion() : QRegion();
    // Without a usable clip the whole event rectangle is tinted; otherwise the clip's rectangles
    // are filled one by one.
    if (clip.rectCount() == 0) {
        p.fillRect(event->rect(), tint);
        return;
    }
    for (const QRect& r : clip)
        p.fillRect(r, tint);
}
