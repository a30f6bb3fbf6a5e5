#pragma once

#include "shell/BlendOptsWidget.h"

class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;

/// The complex blending methods of the active Patch (or, with none active, the image):
/// "Complex Edge Blending" (smoothness) and "Complex Hair Blending" (keep and delete palette
/// sizes), which exclude each other, and the Preview button. Never persists.
class RegionBlendOptsWidget : public BlendOptsWidget {
    Q_OBJECT
public:
    RegionBlendOptsWidget();
    ~RegionBlendOptsWidget() override;

    /// Slider positions 0..99 map to fractions position x k, k = float(1/99).
    static constexpr float kStep = float(1.0 / 99.0);
    static int positionOf(float fraction);

    void loadFrom(BlendingStuff* stuff) override;
    void saveTo(BlendingStuff* stuff) override;
    void createControls(QBoxLayout* layout) override;

    QGroupBox* edgeGroup() const { return edgeGroup_; }
    QGroupBox* hairGroup() const { return hairGroup_; }
    QSlider* smoothnessSlider() const { return smoothness_; }
    QSlider* keepPaletteSlider() const { return keepPalette_; }
    QSlider* deletePaletteSlider() const { return deletePalette_; }
    QLabel* smoothnessLabel() const { return smoothnessLabel_; }
    QLabel* keepPaletteLabel() const { return keepLabel_; }
    QLabel* deletePaletteLabel() const { return deleteLabel_; }
    QToolButton* previewButton() const { return preview_; }

signals:
    /// True when neither complex method is on.
    void enableStandardBlending(bool on);
    void setFeather(int feather);

private slots:
    void featherChangedSlot(int value);
    void choicesClickedSlot(bool on);
    void choices1ChangedSlot(int position);
    void choices2ChangedSlot(int position);
    void membraneClickedSlot(bool on);
    void membrane1ChangedSlot(int position);
    void uniformBgClickedSlot(bool on);

private:
    QGroupBox* makeGroup(const QString& title, const QString& help, void (RegionBlendOptsWidget::*clicked)(bool));
    QSlider* makeSlider(const QString& toolTip, void (RegionBlendOptsWidget::*changed)(int));
    void syncComplexGroups(const BlendingStuff& stuff);
    void showSpeedWarning(const QString& title);
    void showPosition(QLabel* label, const QString& name, int position);

    // Translated once, in this class's context.
    QString featherText_;
    QString keepText_;
    QString deleteText_;
    QString smoothnessText_;
    QString hairTitle_;
    QString edgeTitle_;

    QGroupBox* edgeGroup_ = nullptr;
    QLabel* smoothnessLabel_ = nullptr;
    QSlider* smoothness_ = nullptr;
    QGroupBox* hairGroup_ = nullptr;
    QLabel* keepLabel_ = nullptr;
    QLabel* deleteLabel_ = nullptr;
    QSlider* keepPalette_ = nullptr;
    QSlider* deletePalette_ = nullptr;
    QToolButton* preview_ = nullptr;
};
