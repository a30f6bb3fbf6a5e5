#pragma once

#include "model/TsSourceImage.h" // a slot takes it
#include "shell/BlendOptsWidget.h"
#include "support/PersistentWidget.h"

#include <QStringList>

#include <vector>

class QCheckBox;
class QGroupBox;

/// The panel of the blend mask width and the Feather-to-Smart ratio ("Intelligent
/// Blending"): image-wide in the Edge Blending window, per Patch in Patch Properties.
class CommonBlendOptsWidget : public BlendOptsWidget {
    Q_OBJECT
public:
    CommonBlendOptsWidget(bool persists, bool imageWide);
    /// Sets the widgets' persist flags as they are now, so they write back only then.
    ~CommonBlendOptsWidget() override;

    void loadFrom(BlendingStuff* stuff) override;
    void saveTo(BlendingStuff* stuff) override;
    void createControls(QBoxLayout* layout) override;

    bool isImageWide() const { return imageWide_; }
    /// The entry whose width is nearest to value (ties: the earlier entry).
    int nearestWidthIndex(float value) const;
    QComboBox* widthBox() const { return widthBox_; }
    QSlider* ratioSlider() const { return ratioSlider_; }
    QGroupBox* ratioGroup() const { return ratioGroup_; }
    QCheckBox* useImageBox() const { return useImageBox_; }

signals:
    void setAutoBlueWidth(int);
    void setBlendRatio(int);

public slots:
    void setAutoBlueWidthToMid();
    void setAutoBlueWidthToMin();
    void setBinaryBlendRatio(bool on);

private slots:
    void autoBlueWidthChangedSlot(int index);
    void blendRatioChangedBySliderSlot(int position);
    void useBlendRatioFromImageSlot(bool on);
    void imageBlendRatioChangedSlot(float ratio);
    void enableStandardBlendingSlot(bool on);
    void imageChangedSlot(const TsSourceImage* image);

private:
    void setWidthIndex(int index);
    void showBlendRatio(int position);
    void applyRatioPosition(int position);
    BlendingStuff* panelTarget() const;
    int lastRatioPosition() const { return int(ratioLabels_.size()) - 1; }

    bool imageWide_;
    QStringList widthNames_;
    std::vector<float> widths_;
    QStringList ratioLabels_;
    PersistentWidget<QComboBox, QString>* widthBox_ = nullptr;
    PersistentWidget<QSlider, int>* ratioSlider_ = nullptr;
    QGroupBox* ratioGroup_ = nullptr;
    QCheckBox* useImageBox_ = nullptr;
};
