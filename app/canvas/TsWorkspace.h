#pragma once
// The scroll area of the image: holds the canvas, scrolls and zooms around a stable point,
// reports the displayed part of the image and shows the brush outline while the brush-size
// slider moves.

#include "model/ImageRectF.h"

#include <QPoint>
#include <QRectF>
#include <QScrollArea>

class ImageView;
class KwZoomWidget;

class TsWorkspace : public QScrollArea {
    Q_OBJECT
public:
    explicit TsWorkspace(ImageView* view);
    ~TsWorkspace() override;

    KwZoomWidget* canvas() const { return canvas_; }

    /// Zooms keeping the content point at the viewport centre where it is.
    void zoom(bool absolute, double factor);
    /// Fits the whole image into the viewport. It stays fitted through later changes of the
    /// viewport's size (the window's panels settle after a new image or a new zoom) until the
    /// next zoom; a new image is fitted the same way.
    void fitImageOnScreen();
    /// A negative size scrolls to (x, y); a point zooms in × 1.25 keeping it in place; a
    /// rectangle fills the viewport in its tighter dimension, centred.
    void moveViewportTo(const ImageRectF& rect);
    /// As moveViewportTo, but a rectangle under 5 widget pixels across zooms in × 1.25.
    void minCheckedMoveViewportTo(const ImageRectF& rect);
    void panViewport(QPoint delta);
    /// Scrolls so the image point is at the viewport centre.
    void centreViewportOn(QPoint imagePoint);
    /// The displayed part of the image in image coordinates; all zero when it all shows.
    QRectF displayedRect() const;
    /// True while a zoom anchor waits for the next layout.
    bool anchorPending() const { return anchor_[0] >= 0; }

signals:
    void sayDisplayedRectChanged(QRectF rect, qreal zoom);

public slots:
    /// The brush outline at the viewport centre.
    void showBrushBeingChangedBySlider();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAnchor(double fx, double fy, double ox, double oy);
    void applyAnchor();
    void updateScrollRanges();
    void zoomChanged();
    void announce(bool onlyWhenPartial);
    bool hasImage() const;
    double zoomFactor() const;

    ImageView* view_;
    KwZoomWidget* canvas_;
    // Fractions of the content to bring to a viewport offset; fraction -1: none pending.
    double anchor_[4] = {-1.0, -1.0, 0.0, 0.0};
    bool fitted_ = false; // the zoom is a fit: a new viewport size fits again
};
