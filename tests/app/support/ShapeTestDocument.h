#pragma once
// A document for shape tests: a model (the instance while it lives) over an opaque grey
// image at a chosen divisor, with the repaint requests it emits collected in order.

#include "model/ImageRectF.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QImage>
#include <QList>

#include <memory>
#include <utility>

struct DirtyRequest {
    ImageRectF rect;
    int hint;
    int previewWanted;
};

class ShapeTestDocument {
public:
    ShapeTestDocument(int width, int height, int divisor)
    {
        QImage pixels(width, height, QImage::Format_ARGB32);
        pixels.fill(qRgba(128, 128, 128, 255));
        source_ = std::make_unique<TsSourceImage>(pixels);
        model_.setResolutionDivisor(divisor);
        model_.setImages(source_.get(), nullptr);
        QObject::connect(&model_, &KwModel::rectDirty, [this](ImageRectF r, DirtyHint h, PatchPreviewWanted w) {
            dirty_.append({r, int(h), int(w)});
        });
    }
    ~ShapeTestDocument()
    {
        // Patches and strokes the model still holds repaint as it deletes them, after the list.
        QObject::disconnect(&model_, &KwModel::rectDirty, nullptr, nullptr);
        model_.setImages(nullptr, nullptr);
    }

    KwModel& model() { return model_; }
    TsSourceImage& source() { return *source_; }
    /// The repaint requests since the last take.
    QList<DirtyRequest> takeDirty() { return std::exchange(dirty_, {}); }

private:
    KwModel model_;
    std::unique_ptr<TsSourceImage> source_;
    QList<DirtyRequest> dirty_;
};
