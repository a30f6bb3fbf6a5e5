#pragma once

#include "model/KwValue.h"

#include <QObject>
#include <QVariantMap>

#include <array>

/// The four edge-finding options of one scope (the image or a Patch), each a KwValue<int>,
/// and the edge width in image pixels that the options panel keeps. GUI thread.
class EDOs : public QObject {
    Q_OBJECT
public:
    // Initial values and the ranges the controls and a restored project keep.
    static constexpr int kInitialSensitivity = 50; ///< 1..100
    static constexpr int kInitialWidth = 3;        ///< workspace pixels, 1..32
    static constexpr int kInitialTexture = 1;      ///< 0 fine, 1 medium, 2 coarse
    static constexpr int kInitialContrast = 1;     ///< 0 low, 1 medium, 2 high
    static constexpr int kMinSensitivity = 1, kMaxSensitivity = 100;
    static constexpr int kMinWidth = 1, kMaxWidth = 32;
    static constexpr int kMinChoice = 0, kMaxChoice = 2;
    /// The scale between sensitivity and the engine's tolerance.
    static constexpr double kSensitivityScale = 1.0;

    EDOs();
    /// Restores a set from its project map ("sensitivity_", "width_", "texture_",
    /// "contrast_": lists current, applied, default, saved; "widthInImageCoords_"). A
    /// missing or malformed entry keeps its initial value; values are clamped to range.
    explicit EDOs(const QVariantMap& map);
    ~EDOs() override;

    QVariantMap toVariant() const;

    KwValue<int> sensitivity{kInitialSensitivity};
    KwValue<int> width{kInitialWidth};
    KwValue<int> texture{kInitialTexture};
    KwValue<int> contrast{kInitialContrast};
    /// The edge width in image pixels, -1 while unknown; kept by the options panel.
    int widthInImageCoords = -1;

    /// The four values in the order sensitivity, width, texture, contrast.
    const std::array<KwValueB*, 4>& values() const { return values_; }

    void applyAll();
    void revertAll();
    void saveAll();
    void restoreSavedAll();
    void setDefaultsAll();
    /// Some value is edited (current != applied).
    bool anyEdited() const;
    /// Some value differs from its default.
    bool anyNonDefault() const;
    /// All four values of each option and widthInImageCoords from other.
    void copyValues(const EDOs& other);

    /// A new session's values become the defaults; with resetCurrent also the current
    /// values; then all are applied and saved, so nothing reads as edited.
    void beginSession(int sensitivityDefault, int widthDefault, int contrastDefault, int textureDefault,
                      bool resetCurrent);

    /// The engine tolerance of a sensitivity: (s - 1) x scale / 99, 0..1 over 1..100.
    static float toleranceOf(int sensitivity);
    /// The sensitivity a session's tolerance stands for: round(t / scale x 99 + 1).
    static int sensitivityOf(float tolerance);
    /// The engine's contrast-and-texture word: contrast in the low byte, texture in the second.
    static int contrastAndTextureOf(int contrast, int texture);

private:
    void forEachValue(void (KwValueB::*operation)());
    bool anyValue(bool (KwValueB::*query)() const) const;

    std::array<KwValueB*, 4> values_{&sensitivity, &width, &texture, &contrast};
};
