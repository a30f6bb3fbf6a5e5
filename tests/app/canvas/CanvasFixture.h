#pragma once
// A canvas over a document of its own: a model (the instance while it lives) holding an
// image and its working copy, and a host widget standing in for the scroll area's viewport.
// Tools made here become current through selectToolSlot; hooks are reset on destruction.

#include "canvas/CanvasHooks.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <memory>

namespace canvastest {

/// A distinct opaque colour per pixel, so any misplaced pixel shows.
inline QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37) & 255, (y * 53) & 255, (x * y * 11 + 64) & 255));
    return image;
}

inline QImage filledImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

/// A Patch's mask as a Patch shape renders it: 10 × 10 workspace pixels at (5, 5), the Patch
/// inside only its left half (index 1).
inline QImage leftHalfPatchMask()
{
    QImage mask(10, 10, QImage::Format_Indexed8);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 5; ++x)
            mask.setPixel(x, y, 1);
    mask.setOffset({5, 5});
    return mask;
}

/// Paints the Cut-out view's background red: a transparent cut-out shows red.
inline void useRedBackground()
{
    canvashooks::Hooks hooks;
    hooks.backgroundBrush = [] { return QBrush(Qt::red); };
    canvashooks::setHooks(hooks);
}

/// Collects the regions of the paint events a widget receives.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintRecorder() override { widget_.removeEventFilter(this); }
    const QRegion& region() const { return region_; }
    void clear() { region_ = QRegion(); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget& widget_;
    QRegion region_;
};

class CanvasFixture {
public:
    /// viewport: the host's size; tab: ImageView's bit (1, 2, 4) or 0 for none yet; cutout:
    /// the working image's pixels (a copy of pixels when null).
    CanvasFixture(const QImage& pixels, QSize viewport, double zoom, int tab, int divisor = 1,
                  const QImage& cutout = QImage())
    {
        if (!pixels.isNull()) {
            source_ = std::make_unique<TsSourceImage>(pixels);
            working_ = cutout.isNull() ? std::make_unique<TsSourceImage>(TsSourceImage::WorkingCopy{}, *source_)
                                       : std::make_unique<TsSourceImage>(cutout);
            model_.setResolutionDivisor(divisor);
            model_.setImages(source_.get(), working_.get());
        }
        host_.resize(viewport);
        canvas_ = new KwZoomWidget;
        canvas_->setParent(&host_);
        canvas_->setZoom(true, zoom);
        if (tab)
            canvas_->viewTabChangedSlot(tab);
    }
    ~CanvasFixture()
    {
        delete canvas_;
        model_.setImages(nullptr, nullptr);
        KwTool::setHooks({});
        canvashooks::setHooks({});
    }

    KwModel& model() { return model_; }
    KwZoomWidget& canvas() { return *canvas_; }
    QWidget& host() { return host_; }
    TsSourceImage& source() { return *source_; }

    /// The canvas as painted, opaque 32-bit.
    QImage grab() { return canvas_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    /// A mouse event delivered to the canvas at a widget position.
    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(type, pos, canvas_->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas_, &event);
    }

private:
    KwModel model_;
    std::unique_ptr<TsSourceImage> source_;
    std::unique_ptr<TsSourceImage> working_;
    QWidget host_;
    KwZoomWidget* canvas_ = nullptr;
};

} // namespace canvastest
