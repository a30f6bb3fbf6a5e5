#pragma once

#include "support/KwColor.h"

#include <QVariantMap>

#include <memory>

/// The edge blending settings of the whole image (one, owned by the document model) or of
/// one Patch. Fields are public: the blending panels and the cut-out command read and write
/// them. A copy gets colour objects of its own (committed colour = current). In a project the settings are one map
/// (`toVariant`, restored by the map constructor) whose single-precision fields are doubles.
class BlendingStuff {
public:
    BlendingStuff();
    /// Restores from a blend settings map. A missing key reads as the variant's default (0,
    /// false); a value that is not a finite number gives the field's default, and an
    /// override colour whose map holds no valid colour is the default override colour.
    explicit BlendingStuff(const QVariantMap& map);
    BlendingStuff(const BlendingStuff& other);
    BlendingStuff& operator=(const BlendingStuff& other);
    BlendingStuff(BlendingStuff&&) = default;
    BlendingStuff& operator=(BlendingStuff&&) = default;
    virtual ~BlendingStuff();

    /// The blend settings map, keys as in project files.
    QVariantMap toVariant() const;

    float autoBlueWidthF_ = 0.75f;
    float blendRatioF_ = 0.2f;
    bool isPatchBlendRatioTrackingImage_ = false;
    int feather_ = 5;
    bool isChoices_ = false;
    float choices1F_ = 0.5f;
    float choices2F_ = 0.5f;
    bool isMembrane_ = false;
    float membrane1F_ = 0.5f;
    bool isUniformBg_ = false;
    bool fgChecked_ = false;
    std::unique_ptr<KwColor> fgOverride_;
    bool bgChecked_ = false;
    std::unique_ptr<KwColor> bgOverride_;
};

/// True when `stored` holds no settings (empty) or differs from `current`'s map: whether a
/// Patch preview made with the stored settings is out of date.
bool blendSettingsDiffer(const QVariantMap& stored, const BlendingStuff& current);
