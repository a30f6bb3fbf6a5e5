/*
 * Scrolls and zooms the image canvas and reports the visible part through sayDisplayedRectChanged.
 * A zoom first records an anchor, a spot of the canvas with the place in the viewport where it
 * must land, then changes the canvas and lets zoomChanged update the ranges, apply the anchor and
 * announce the result. A pending anchor is marked by a non-negative anchor_[0] and is used once.
 * fitted_ remembers that the image was fitted to the viewport, so a resize fits it again.
 */
#include "canvas/TsWorkspace.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TabFilter.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Keeps updates off for the lifetime of one viewport move.
class UpdatesSuspended {
public:
    // Remembers the former state instead of simply switching updates on at the end, so an inner
    // instance does not enable painting while an outer one is still alive.
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(was_); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
    bool was_;
};

} // namespace

TsWorkspace::TsWorkspace(ImageView* view) : QScrollArea(view), view_(view), canvas_(new KwZoomWidget)
{
    setFrameShape(QFrame::NoFrame);
    connect(view, &ImageView::viewTabChanged, canvas_, &KwZoomWidget::viewTabChangedSlot);
    connect(canvas_, &KwZoomWidget::activateArrowTargetAt, view, &ImageView::activateArrowTargetAt);
    // The scroll area takes ownership of the canvas, which was created without a parent.
    setWidget(canvas_);
    setBackgroundRole(QPalette::Dark);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(KwModel::instance(), &KwModel::brushSizeSliderMoved, this, &TsWorkspace::showBrushBeingChangedBySlider);
    // After the canvas's own slot (connected in its constructor), which fits the new image.
    connect(KwModel::instance(), &KwModel::tellImageChanged, this, [this] {
        fitted_ = hasImage();
        if (hasImage())
            zoomChanged();
    });
    new TabFilter(this);
}

TsWorkspace::~TsWorkspace() = default;

bool TsWorkspace::hasImage() const
{
    return KwModel::instance()->sourceImage() != nullptr;
}

double TsWorkspace::zoomFactor() const
{
    return canvas_->zoom();
}

void TsWorkspace::setAnchor(double fx, double fy, double ox, double oy)
{
    // The first pair is a fraction of the canvas's size, the second a distance in viewport pixels
    // from its top left corner.
    anchor_[0] = fx;
    anchor_[1] = fy;
    anchor_[2] = ox;
    anchor_[3] = oy;
}

void TsWorkspace::updateScrollRanges()
{
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const QSize port = viewport()->size();
    // A canvas 1000 wide in a viewport of 400 scrolls from 0 to 600; a smaller canvas gets the
    // range 0 to 0 instead of a negative one.
    h->setRange(0, std::max(0, canvas_->width() - port.width()));
    h->setPageStep(port.width());
    v->setRange(0, std::max(0, canvas_->height() - port.height()));
    v->setPageStep(port.height());
}

void TsWorkspace::applyAnchor()
{
    if (anchor_[0] < 0)
        return;
    // The scroll bars may not have seen the canvas's new size yet: give them its range now.
    updateScrollRanges();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // A canvas now 2000 wide with fraction 0.5 and distance 200 scrolls to 1000 - 200 = 800, which
    // puts its middle 200 pixels from the viewport's left edge.
    h->setValue(int(std::floor(canvas_->width() * anchor_[0] - anchor_[2] + 0.5)));
    v->setValue(int(std::floor(canvas_->height() * anchor_[1] - anchor_[3] + 0.5)));
    // Marks the anchor as used; left in place, it would pull later layout changes back to this
    // spot and block moveViewportTo.
    anchor_[0] = anchor_[1] = -1.0;
}

void TsWorkspace::zoom(bool absolute, double factor)
{
    fitted_ = false;
    // Without an anchor the middle of the view stays put. It must be worked out before the canvas
    // changes: value 300, page 400 and maximum 600 give (300 + 200) / (600 + 400) = 0.5.
    if (anchor_[0] < 0) {
        const QScrollBar* h = horizontalScrollBar();
        const QScrollBar* v = verticalScrollBar();
        setAnchor((h->value() + h->pageStep() / 2.0) / (h->maximum() + h->pageStep()),
                  (v->value() + v->pageStep() / 2.0) / (v->maximum() + v->pageStep()), h->pageStep() / 2.0,
                  v->pageStep() / 2.0);
    }
    canvas_->setZoom(absolute, factor);
    zoomChanged();
}

void TsWorkspace::fitImageOnScreen()
{
    canvas_->fitToSize(QSizeF(viewport()->size()));
    fitted_ = hasImage();
    zoomChanged();
}

// A new zoom often leaves the canvas its size (a fitted image smaller than the viewport) or
// the scroll values where they were, so neither a resize nor a scroll would tell the
// navigator: the displayed part is announced here.
void TsWorkspace::zoomChanged()
{
    updateScrollRanges();
    applyAnchor();
    announce(false);
}

void TsWorkspace::moveViewportTo(const ImageRectF& r)
{
    UpdatesSuspended suspended(this);
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const double z = zoomFactor();
    // A negative side means a plain move: the position is scaled to the zoom and the zoom itself
    // stays.
    if (r.width < 0 || r.height < 0) {
        h->setValue(int(std::lround(r.x * z)));
        v->setValue(int(std::lround(r.y * z)));
        return;
    }
    // A waiting anchor belongs to a zoom not yet settled, and a second one would overwrite it.
    if (anchor_[0] >= 0 || !hasImage())
        return;
    fitted_ = false;
    const QSize image = KwModel::instance()->sourceImage()->displayImage().size();
    if (image.isEmpty())
        return;
    const double fx = (r.x + r.width / 2) / image.width();
    const double fy = (r.y + r.height / 2) / image.height();
    if (r.width == 0 && r.height == 0) {
        // A point zooms in by a quarter and keeps its place on screen: x 100 at zoom 2 with scroll
        // value 150 lies 50 pixels from the left edge, and 50 is the distance stored.
        setAnchor(fx, fy, r.x * z - h->value(), r.y * z - v->value());
        canvas_->setZoom(false, 1.25);
    } else {
        setAnchor(fx, fy, h->pageStep() / 2.0, v->pageStep() / 2.0);
        const QSize port = viewport()->size();
        // The smaller ratio wins so the whole rectangle fits. For 200 by 100 at zoom 2 in a
        // viewport of 800 by 600 the ratios are 800 / 400 = 2 and 600 / 200 = 3, so the zoom
        // doubles.
        canvas_->setZoom(false, std::min(port.height() / (r.height * z), port.width() / (r.width * z)));
    }
    zoomChanged();
}

void TsWorkspace::minCheckedMoveViewportTo(const ImageRectF& r)
{
    const double z = zoomFactor();
    // Measured in screen pixels: a width of 3 at zoom 1.5 is 4.5, too small to be meant as a
    // frame, so the view takes one zoom step about its current anchor or middle. Negative sides
    // skip this test and remain plain moves.
    if (r.width >= 0 && r.height >= 0 && (r.width * z < 5 || r.height * z < 5)) {
        UpdatesSuspended suspended(this);
        zoom(false, 1.25);
        return;
    }
    moveViewportTo(r);
}

void TsWorkspace::panViewport(QPoint delta)
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + delta.y());
}

void TsWorkspace::centreViewportOn(QPoint p)
{
    const double z = zoomFactor();
    // Scroll values outside the range are clamped by the scroll bar, so a point near the edge
    // cannot be fully centred.
    horizontalScrollBar()->setValue(int(std::lround(p.x() * z)) - horizontalScrollBar()->pageStep() / 2);
    verticalScrollBar()->setValue(int(std::lround(p.y() * z)) - verticalScrollBar()->pageStep() / 2);
}

QRectF TsWorkspace::displayedRect() const
{
    const QScrollBar* h = horizontalScrollBar();
    const QScrollBar* v = verticalScrollBar();
    const QSize zoomed = canvas_->zoomedImageSize();
    const QRect whole(QPoint(0, 0), zoomed);
    const QRect shown = QRect(h->value(), v->value(), h->pageStep(), v->pageStep()) & whole;
    // An empty rectangle stands for the whole image being visible. Otherwise the visible part is
    // scaled back: scroll value 100 and page 400 at zoom 2 give x 50 and width 200.
    if (shown == whole)
        return QRectF(0, 0, 0, 0);
    const double z = zoomFactor();
    return QRectF(shown.x() / z, shown.y() / z, shown.width() / z, shown.height() / z);
}

void TsWorkspace::announce(bool onlyWhenPartial)
{
    if (!hasImage())
        return;
    const QRectF shown = displayedRect();
    // Scrolling stays silent while the whole image is visible, since displayedRect is empty then.
    if (onlyWhenPartial && !(shown.width() > 0 && shown.height() > 0))
        return;
    emit sayDisplayedRectChanged(shown, zoomFactor());
}

void TsWorkspace::showBrushBeingChangedBySlider()
{
    const QScrollBar* h = horizontalScrollBar();
    const QScrollBar* v = verticalScrollBar();
    const QPoint centre(int(std::lround(h->value() + h->pageStep() / 2.0)),
                        int(std::lround(v->value() + v->pageStep() / 2.0)));
    // The centre is in canvas coordinates, while the brush position counts from the image's
    // corner, which may lie further in.
    canvas_->setBrushPosition(centre - canvas_->imageRect().topLeft());
}

void TsWorkspace::resizeEvent(QResizeEvent* event)
{
    // A fit made for the viewport's former size would leave a pixel or more to scroll.
    if (fitted_ && hasImage())
        canvas_->fitToSize(QSizeF(viewport()->size()));
    // Precedes the base handler, so that one already works with the canvas's new size.
    canvas_->resize(canvas_->sizeHint());
    QScrollArea::resizeEvent(event);
    announce(false);
}

void TsWorkspace::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    announce(true);
}

bool TsWorkspace::viewportEvent(QEvent* event)
{
    // The base goes first, so the anchor is applied to a finished layout.
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::LayoutRequest && hasImage()) {
        applyAnchor();
        announce(false);
    }
    return handled;
}

bool TsWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // QScrollArea follows the canvas's size through its own filter; an anchor waiting for
    // that new size is applied right after it.
    const bool filtered = QScrollArea::eventFilter(watched, event);
    if (watched == canvas_ && event->type() == QEvent::Resize)
        applyAnchor();
    return filtered;
}
