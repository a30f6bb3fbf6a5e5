/*
 * Paints the source image scaled to fit the widget with a red box around the part in view, and
 * turns mouse actions into pan requests. paintEvent() sets scale_ and offset_, which the box
 * mapping and the mouse handlers use; the handlers do nothing while scale_ is still 0. A drag
 * never moves the box itself: it emits a request, and the box changes when setRect() brings the
 * new rectangle.
 */
#include "Navigator.h"

#include "support/CursorFromBitmaps.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Folds a missing model, a missing or invalid image and a null pixmap into one null result. A
// pixmap reached through it has sides of at least 1, which the divisions by its width and height
// rely on.
const TsSourceImage* currentImage()
{
    KwModel* model = KwModel::instance();
    const TsSourceImage* image = model ? model->sourceImage() : nullptr;
    return image && image->valid() && !image->displayPixmap().isNull() ? image : nullptr;
}

bool allZero(const ImageRectF& r)
{
    return r == ImageRectF();
}

constexpr int kMinimumSide = 80;
// The pen and its antialiasing reach past the box's own rectangle; without the margin a moving box
// would leave red traces.
constexpr int kRepaintMargin = 3;

} // namespace

Navigator::Navigator()
    : pointingHand_(cursorFromBitmaps(5, 1, QStringLiteral(":/images/curs_data_handpoint.png"),
                                      QStringLiteral(":/images/curs_mask_handpoint.png")))
    , openHand_(cursorFromBitmaps(7, 7, QStringLiteral(":/images/curs_data_handopen.png"),
                                  QStringLiteral(":/images/curs_mask_handopen.png")))
    , closedHand_(cursorFromBitmaps(8, 9, QStringLiteral(":/images/curs_data_handgrab.png"),
                                    QStringLiteral(":/images/curs_mask_handgrab.png")))
{
    setMinimumSize(kMinimumSide, kMinimumSide);
    // Without tracking, moves arrive only while a button is held, and the hover cursor would not
    // follow the pointer.
    setMouseTracking(true);
}

Navigator::~Navigator() = default;

QSize Navigator::sizeHint() const
{
    const TsSourceImage* image = currentImage();
    if (!image)
        return {kMinimumSide, kMinimumSide};
    const QSize size = image->displayPixmap().size();
    // The height that keeps the image's proportions at the present width: 4000 x 3000 in a widget
    // 200 wide gives 3000 * 200 / 4000 = 150.
    const int height = int(double(size.height()) * width() / size.width());
    return {kMinimumSide, std::max(kMinimumSide, height)};
}

// The size hint follows the width: the layout must ask again after a width change.
void Navigator::resizeEvent(QResizeEvent* event)
{
    // A change of height alone leaves the hint as it was, so the layout is not asked again.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
    QWidget::resizeEvent(event);
}

void Navigator::updateImage()
{
    updateGeometry();
    if (currentImage())
        setCursor(*pointingHand_);
    else
        setCursor(Qt::ArrowCursor);
    update();
}

ImageRectF Navigator::shownRect() const
{
    if (!allZero(rect_))
        return rect_;
    const TsSourceImage* image = currentImage();
    if (!image)
        return {};
    const QSize size = image->displayPixmap().size();
    // One less than the pixmap's size, because an outline is drawn at x + width: for 4000 pixels
    // the right edge lies at 3999, still on the image.
    return {0.0, 0.0, double(size.width() - 1), double(size.height() - 1)};
}

QRect Navigator::mapToWidget(const ImageRectF& rect) const
{
    // Snapped to pixels before the offset is added; the offset is whole, so it cannot disturb the
    // snapping.
    ImageRectF scaled(rect.x * scale_, rect.y * scale_, rect.width * scale_, rect.height * scale_);
    return scaled.alignToPixels().rounded().translated(offset_);
}

QRect Navigator::boxInWidget() const
{
    return mapToWidget(shownRect());
}

void Navigator::paintEvent(QPaintEvent*)
{
    const TsSourceImage* image = currentImage();
    if (!image)
        return;
    const QPixmap& pixmap = image->displayPixmap();
    // The smaller ratio lets both sides fit: 4000 x 3000 in 200 x 200 gives min(0.05, 0.067) =
    // 0.05, a thumbnail of 200 x 150 and an offset of (0, 25).
    const float scale = std::min(float(width()) / float(pixmap.width()), float(height()) / float(pixmap.height()));
    scale_ = scale;
    offset_ = QPoint(int(std::lround((width() - pixmap.width() * scale_) / 2)),
                     int(std::lround((height() - pixmap.height() * scale_) / 2)));

    QPainter painter(this);
    painter.drawPixmap(offset_, thumbnail(pixmap));
    painter.translate(offset_);
    painter.scale(scale_, scale_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::red);
    // Keeps the line one pixel wide; the painter's scale would otherwise thin it to almost
    // nothing.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(shownRect().toRectF());
}

// Scaling the whole display pixmap at every paint costs tens of milliseconds on a large
// photograph; the box moves far more often than the image or the scale change.
const QPixmap& Navigator::thumbnail(const QPixmap& pixmap)
{
    // At least 1, since a very flat image can round to nothing: 5 pixels at a scale of 0.05 make
    // 0.25.
    const QSize size(std::max(1, int(std::lround(pixmap.width() * scale_))),
                     std::max(1, int(std::lround(pixmap.height() * scale_))));
    if (thumbnailKey_ != pixmap.cacheKey() || thumbnail_.size() != size) {
        thumbnail_ = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        thumbnailKey_ = pixmap.cacheKey();
    }
    return thumbnail_;
}

void Navigator::setRect(const ImageRectF& rect)
{
    const ImageRectF old = rect_;
    rect_ = rect;
    // All zero stands for the whole image, so its own coordinates do not give the area to repaint.
    if (allZero(rect) || allZero(old)) {
        update();
        return;
    }
    const QRect before = mapToWidget(old);
    const QRect after = mapToWidget(rect);
    const QMargins margin(kRepaintMargin, kRepaintMargin, kRepaintMargin, kRepaintMargin);
    // Overlapping boxes are repainted as one area, distant ones apart, which spares the thumbnail
    // between them.
    if (old.intersects(rect)) {
        update((before | after) + margin);
    } else {
        update(before + margin);
        update(after + margin);
    }
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    if (scale_ == 0.0 || event->button() != Qt::LeftButton)
        return;
    if (currentImage())
        setCursor(*closedHand_);
    const QPoint p = event->position().toPoint();
    // A press beside the box is turned back into image coordinates: with scale 0.05 and offset (0,
    // 25), the widget point (100, 100) becomes (2000, 1500).
    if (!boxInWidget().contains(p)) {
        // The view recentres synchronously and answers with its new rectangle through
        // setRect, so the drag below starts from the recentred box.
        emit rectCenterChanged(QPoint(int(std::lround((p.x() - offset_.x()) / scale_)),
                                      int(std::lround((p.y() - offset_.y()) / scale_))));
    }
    pressPosition_ = p;
    pressRect_ = rect_;
}

void Navigator::showHoverCursor(QPoint position)
{
    if (currentImage())
        setCursor(boxInWidget().contains(position) ? *openHand_ : *pointingHand_);
}

void Navigator::mouseMoveEvent(QMouseEvent* event)
{
    if (scale_ == 0.0)
        return;
    const QPoint p = event->position().toPoint();
    // A move event names no button of its own, so the held buttons are tested.
    if (!(event->buttons() & Qt::LeftButton)) {
        showHoverCursor(p);
        return;
    }
    // Measured from the press and not from the last move, so rounding does not add up. At a scale
    // of 0.05, 10 widget pixels move the view by 200 image pixels.
    const QPoint d = p - pressPosition_;
    // The negative size asks the workspace to make this point the viewport's top-left corner.
    emit rectChanged(ImageRectF(pressRect_.x + d.x() / scale_, pressRect_.y + d.y() / scale_, -1, -1));
}

void Navigator::mouseReleaseEvent(QMouseEvent* event)
{
    if (scale_ == 0.0 || event->button() != Qt::LeftButton)
        return;
    // Replaces the closed hand set by the press, according to where the pointer ends up.
    showHoverCursor(event->position().toPoint());
}
