#pragma once

#include "engine/EngineTypes.h"

#include <QBrush>
#include <QImage>
#include <QPen>
#include <QVariant>

#include <optional>

class Shape;

/// A shape's mask at workspace resolution as the engine reads it, rendered once on first
/// use, and the record of a Patch preview made over it.
///
/// The image is Indexed8 with at least 9 colour-table entries, its offset the position in
/// the workspace image; non-zero pixels belong to the shape. After a preview they hold the
/// status classes (1, 2, 4, 8) the preview saw. GUI thread.
class PixelState {
public:
    /// The mask (null when the shape covers no pixel), rendered on first use.
    const QImage& image(Shape& shape, const QPen& pen, const QBrush& brush);
    /// The engine's record of the mask (all zero for a null mask), rendered on first use.
    const SvStatusRecord& record(Shape& shape, const QPen& pen, const QBrush& brush);
    bool rendered() const { return record_.has_value(); }
    /// Takes a mask rendered elsewhere (a Patch whose mask is set directly) as the rendered
    /// one; the preview counts as not captured.
    void adopt(const QImage& mask);
    /// The mask as rendered so far (null before rendering).
    const QImage& renderedImage() const { return image_; }
    /// The record of the mask as rendered so far; null before rendering or for a null mask.
    const SvStatusRecord* renderedRecord() const { return record_ && record_->data ? &*record_ : nullptr; }

    /// Every non-zero mask pixel takes the class (low 4 bits) of the status pixel at the
    /// same workspace position; the preview counts as captured.
    void takeStatuses(const QImage& status);
    /// On the overlap of the two masks, pixels non-zero in both take this mask's value.
    void copyStatusesInto(PixelState& other) const;
    /// Keeps the Patch's blend settings map of the preview.
    void storeBlendSettings(const QVariant& settings) { blendSettings_ = settings; }

    /// True before a capture, or when a non-zero pixel differs from the class under it.
    bool statusesDiffer(const QImage& status) const;
    /// True without stored settings, or when the current map differs from them.
    bool blendSettingsDiffer(const QVariant& current) const;
    bool captured() const { return captured_; }

private:
    void render(Shape& shape, const QPen& pen, const QBrush& brush);
    void retakeRecord();

    std::optional<SvStatusRecord> record_;
    QImage image_;
    bool captured_ = false;
    QVariant blendSettings_;
};
