#pragma once

#include "model/EDOs.h"
#include "model/SegmentationStuff.h"
#include "model/TsSourceImage.h"
#include "support/PersistentWidget.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class KwRegion;
class QButtonGroup;
class QGroupBox;
class QSpinBox;
class QToolButton;

/// The edge-finding controls of one scope: "Edge Width Threshold", "Number of Edges" and
/// the advanced "Edge Contrast" and "Filter-out Texture" groups, with Defaults, Revert and
/// Apply. The controls edit the linked option set's current values; Apply analyses with
/// them. With `persists` (the Edge Finding window's panel) the control positions are kept
/// in the settings while "Restore from Last Session" is on. GUI thread.
class EdgeDetectionOptions : public QWidget {
    Q_OBJECT
public:
    /// The option titles; they also name the settings keys, so they stay untranslated here.
    static const char* const kWidthTitle;
    static const char* const kSensitivityTitle;
    static const char* const kContrastTitle;
    static const char* const kTextureTitle;

    explicit EdgeDetectionOptions(bool persists, QWidget* parent = nullptr);
    ~EdgeDetectionOptions() override;

    /// Copies a set's current values into the controls; nothing for null.
    void showValues(EDOs* options);
    /// Links a scope and its option set (null unlinks both).
    void link(SegmentationStuff* stuff);
    SegmentationStuff* linkedStuff() const { return stuff_; }
    EDOs* linkedOptions() const { return options_.data(); }
    /// An option set is linked and its sensitivity is below the maximum: object edges may
    /// be shown.
    bool showEdgesAllowed() const;

    // The controls, for the window around the panel and for tests.
    QSlider* sensitivitySlider() const { return sensitivitySlider_; }
    QSlider* widthSlider() const { return widthSlider_; }
    QSpinBox* widthSpinBox() const { return widthSpinBox_; }
    QGroupBox* sensitivityGroup() const { return sensitivityGroup_; }
    QGroupBox* contrastGroup() const { return contrastGroup_; }
    QGroupBox* textureGroup() const { return textureGroup_; }
    QButtonGroup* contrastButtons() const { return contrastButtons_; }
    QButtonGroup* textureButtons() const { return textureButtons_; }
    QToolButton* defaultsButton() const { return defaultsButton_; }
    QToolButton* revertButton() const { return revertButton_; }
    QToolButton* applyButton() const { return applyButton_; }
    QToolButton* advancedButton() const { return advancedButton_; }

signals:
    void setSensitivity(int value);
    void setWidth(int value);
    void setEdgeContrastHigh(bool on);
    void setEdgeContrastMedium(bool on);
    void setEdgeContrastLow(bool on);
    void setTextureFilterFine(bool on);
    void setTextureFilterMedium(bool on);
    void setTextureFilterCoarse(bool on);

public slots:
    void setEnablednessOfButtons();
    void applyValuesSlot();
    void resolutionChangedSlot(int previousDivisor, int newDivisor);
    void imageChangedSlot(const TsSourceImage* image);
    void activeRegionChangedSlot(KwRegion* region);
    void sessionHasBegunSlot();

private slots:
    void revertValuesSlot();
    void setDefaultsSlot();
    void contrastChanged(int id);
    void textureFilterChanged(int id);
    void widthChangedSlot(int value);
    void sensitivityChangedSlot(int value);
    void toggleAdvanced();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Slider = PersistentWidget<QSlider, int>;
    using Radio = PersistentWidget<QRadioButton, bool>;
    struct Choice {
        const char* key;
        bool isDefault;
        const char* text;
        const char* toolTip;
        int id;
    };

    QGroupBox* buildWidthGroup(bool persist);
    QGroupBox* buildSensitivityGroup(bool persist);
    QGroupBox* buildChoiceGroup(const QString& title, const QString& group, const Choice (&choices)[3],
        bool persist, QButtonGroup** buttons, Radio* (&radios)[3]);
    QLayout* buildButtonRow();
    QToolButton* addRowButton(QLayout* row, const char* text, const char* toolTip, const char* help);
    void takeRestoredValues();
    void connectModel();
    void updatePersistFlags();
    bool restoresLastSession() const;

    bool persists_;
    QPointer<SegmentationStuff> stuff_;
    QPointer<EDOs> options_;
    QString widthTitle_;
    QString sensitivityTitle_;
    QString contrastTitle_;
    QString textureTitle_;
    Slider* widthSlider_ = nullptr;
    QSpinBox* widthSpinBox_ = nullptr;
    Slider* sensitivitySlider_ = nullptr;
    QGroupBox* widthGroup_ = nullptr;
    QGroupBox* sensitivityGroup_ = nullptr;
    QGroupBox* contrastGroup_ = nullptr;
    QGroupBox* textureGroup_ = nullptr;
    QButtonGroup* contrastButtons_ = nullptr;
    QButtonGroup* textureButtons_ = nullptr;
    Radio* contrastRadios_[3] = {}; ///< High, Medium, Low
    Radio* textureRadios_[3] = {};  ///< Coarse, Medium, Fine
    QToolButton* defaultsButton_ = nullptr;
    QToolButton* revertButton_ = nullptr;
    QToolButton* applyButton_ = nullptr;
    QToolButton* advancedButton_ = nullptr;
    bool showingValues_ = false;
};
