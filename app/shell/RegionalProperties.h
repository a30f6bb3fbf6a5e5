#pragma once

#include "model/KwModel.h"
#include "widgets/KwSubWindow.h"

class CommonBlendOptsWidget;
class EdgeDetectionOptions;
class KwRegion;
class QCheckBox;
class QGroupBox;
class QStackedWidget;
class RegionBlendOptsWidget;
class SegmentationStuff;

/// The floating "Patch Properties" window: the active Patch's own edge finding ("Analyze
/// Patch Separately" with a second edge-finding panel), its blending and its protection.
/// With no active Patch it shows "No Active Patch" and is not wanted visible. Workspace tab
/// only; never docked; its visibility is not restored.
class RegionalProperties : public KwSubWindow {
    Q_OBJECT
public:
    RegionalProperties(QWidget* parent, QMenu* menu, const QString& shortcutText);
    ~RegionalProperties() override;

    bool isFreeFloating() const override { return true; }
    int viewTabs() const override { return 2; }
    bool restoresVisibility() const override { return false; }

    /// The Patch panel; the main window asks it whether edges may be shown.
    EdgeDetectionOptions* edgePanel() const { return edgePanel_; }
    QGroupBox* separateBox() const { return separateBox_; }
    QCheckBox* protectBox() const { return protectBox_; }
    /// The Patch's blend mask width and Feather-to-Smart ratio, and its complex blending.
    CommonBlendOptsWidget* blendPanel() const { return blendPanel_; }
    RegionBlendOptsWidget* complexBlendPanel() const { return complexBlendPanel_; }
    QStackedWidget* pages() const { return pages_; }

    /// Loads the Patch's settings into the pages.
    void showPatch(KwRegion* region);
    /// Links the edge panel to a scope and shows its values and analysis flag.
    void linkSegmentation(SegmentationStuff* stuff);

public slots:
    void resolutionChangedSlot(int oldRes, int newRes);

private slots:
    void updateVisibilitySlot();
    void updateVisibilitySlot(KwRegion* region, KwModel::Permanence permanence);
    void activeRegionChangedSlot(KwRegion* region);
    void protectionChangedSlot(KwRegion* region);
    void regSmegCheckBoxStateChangedSlot();
    void protectionCheckBoxClickedSlot(bool on);

private:
    QWidget* buildEdgeFindingPage();
    QWidget* buildBlendingPage();
    QWidget* buildNoPatchPage();

    EdgeDetectionOptions* edgePanel_ = nullptr;
    CommonBlendOptsWidget* blendPanel_ = nullptr;
    RegionBlendOptsWidget* complexBlendPanel_ = nullptr;
    QGroupBox* separateBox_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QCheckBox* protectBox_ = nullptr;
};
