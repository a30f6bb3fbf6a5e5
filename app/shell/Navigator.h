#pragma once

#include "model/ImageRectF.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <memory>

class QCursor;

/// The navigator's thumbnail of the source image with a red box around the part the image
/// view shows. Dragging the box pans the view (rectChanged); a press beside it recentres the
/// view there first (rectCenterChanged).
class Navigator : public QWidget {
    Q_OBJECT
public:
    Navigator();
    ~Navigator() override;

    /// The displayed rectangle in image coordinates; all zero = the whole image is visible.
    void setRect(const ImageRectF& rect);
    const ImageRectF& displayedRect() const { return rect_; }
    /// Thumbnail pixels per image pixel; 0 until the first paint with an image.
    double scale() const { return scale_; }
    QPoint offset() const { return offset_; }
    /// The box in widget pixels: the displayed rectangle (or the whole image) scaled, snapped
    /// outward to whole pixels, moved by the offset.
    QRect boxInWidget() const;

    QSize sizeHint() const override;

signals:
    void rectChanged(const ImageRectF& rect);
    void rectCenterChanged(QPoint centre);

public slots:
    void updateImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect mapToWidget(const ImageRectF& rect) const;
    ImageRectF shownRect() const;
    void showHoverCursor(QPoint position);
    /// The display pixmap at the current scale, rebuilt when either changes.
    const QPixmap& thumbnail(const QPixmap& pixmap);

    ImageRectF rect_;
    ImageRectF pressRect_;
    QPoint pressPosition_;
    std::unique_ptr<QCursor> pointingHand_;
    std::unique_ptr<QCursor> openHand_;
    std::unique_ptr<QCursor> closedHand_;
    double scale_ = 0.0;
    QPoint offset_;
    QPixmap thumbnail_;
    qint64 thumbnailKey_ = 0;
};
