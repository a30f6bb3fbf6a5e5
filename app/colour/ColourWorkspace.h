#pragma once
// The floating window of the colour workspace: the colour display with its axes, the
// reassignment buckets, mode, resolution and view buttons, and the filter that starts edge
// drags around the display.

#include "colour/ColourDisplay.h"
#include "model/KwModel.h"
#include "widgets/KwSubWindow.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class ColourWorkspace;
class ColourWorkspaceSelectTool;
class KwRegion;
class KwTool;
class QMouseEvent;
class QToolButton;
class TsSourceImage;
namespace Ui {
class ColourWorkspace;
}

/// Lets a drag start in a band 20 pixels wide around the colour display (the edge drags):
/// watches the window, its content, the axis strips and the display's frame.
class CWSMouseEventFilter : public QObject {
    Q_OBJECT
public:
    static constexpr int kBand = 20;

    explicit CWSMouseEventFilter(ColourWorkspace* workspace);

    /// The edge zone of a global point around the display (tests in the order Left, Right,
    /// Above, Below; the upper and lower bands only in the plane mode).
    EdgeZone zoneAt(const QPoint& globalPos) const;
    bool edgeDragging() const { return edgeDrag_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressed(QWidget* widget, QMouseEvent* event);
    bool moved(QWidget* widget, QMouseEvent* event);
    bool released(QWidget* widget, QMouseEvent* event);
    void updateHoverCursor(QWidget* widget, const QPoint& globalPos);

    ColourWorkspace* workspace_;
    bool edgeDrag_ = false;
};

class ColourWorkspace : public KwSubWindow {
    Q_OBJECT
public:
    /// The main window passes its window menu and the key "C".
    ColourWorkspace(QWidget* parent, QMenu* menu, const QString& shortcutText);
    ~ColourWorkspace() override;

    bool isFreeFloating() const override { return true; }
    /// The Workspace tab only.
    int viewTabs() const override { return 2; }
    /// The window follows the current tool and the active Patch instead.
    bool restoresVisibility() const override { return false; }

    /// The other axis's channel after `chosen` is picked: kept when it is a different channel
    /// of the same group (hue-lightness-saturation or red-green-blue), else moved to the
    /// group's first other channel. Values outside 0..5 keep `other`.
    static int compatibleChannel(int chosen, int other);
    /// Bits 1, 2, 4, 8 (Unassigned, Keep, Delete, Blend) of the checked view buttons.
    int statusesViewed() const;

    /// Binds the sampler: its picks reach the display, a click in the display makes it current.
    void setSelectTool(ColourWorkspaceSelectTool* tool);
    ColourWorkspaceSelectTool* selectTool() const;
    /// Selects a tool again when the window hides while the sampler is current (the main
    /// window's selectToolForTab; the tool's own installSlot when empty).
    void setToolSelector(std::function<void(KwTool*)> selector) { toolSelector_ = std::move(selector); }

    ColourDisplay* display() const;
    Ui::ColourWorkspace& form() const { return *ui_; }
    CWSMouseEventFilter* mouseFilter() const { return filter_; }
    const QStringList& channelNames() const { return channelNames_; }
    const QImage& workspaceImage() const { return workspaceImage_; }

    /// The help texts of the window's parts.
    static QString windowHelp();

public slots:
    void opacityChanged(int opacity);
    void imageChanged(const TsSourceImage* image);
    void statusImageChanged(const QImage* image);
    void regionChanged(KwRegion* region, KwModel::Permanence permanence);
    void modeChanged();
    void selectModeChanged() {}
    void statusesViewedChanged(bool);
    void updateVisibilitySlot();
    void updateVisibilitySlot(KwRegion* region, KwModel::Permanence permanence);
    void chooseHorizontalAxis();
    void chooseVerticalAxis();
    void colourBitsChanged(int bits);
    void toUnassigned() { goTo(SvPixelStatus::Unassigned); }
    void toKeep() { goTo(SvPixelStatus::Keep); }
    void toDrop() { goTo(SvPixelStatus::Delete); }
    void toBlend() { goTo(SvPixelStatus::Complex); }
    /// Reassigns every highlighted pixel to `status` (1, 2, 4 or 8) in one engine step and
    /// clears the selection at once; other values do nothing.
    void goTo(int status);
    void updateReassignmentButtons();
    void viewUnassignedChangedSlot(bool on);
    void viewKeepChangedSlot(bool on);
    void viewDropChangedSlot(bool on);
    void viewBlendChangedSlot(bool on);
    void setAutoBlend(bool on);

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectForm();
    void connectOverlay();
    void setHelpTexts();
    void setCursors();
    /// The axis menu under the chooser; the chosen channel index, or -1 when dismissed.
    int chooseChannel(QToolButton* chooser, int current);
    void chooseAxis(bool horizontal);
    void setViewIcon(int index, bool on);

    std::unique_ptr<Ui::ColourWorkspace> ui_;
    QStringList channelNames_;
    QImage workspaceImage_;
    QIcon onIcons_[4];
    QIcon offIcons_[4];
    QPointer<ColourWorkspaceSelectTool> selectTool_;
    std::function<void(KwTool*)> toolSelector_;
    CWSMouseEventFilter* filter_ = nullptr;
    QPointer<KwTool> lastTool_;
    bool lastToolKnown_ = false;
    int horizontal_ = 1;
    int vertical_ = 0;
};

/// The crossed-out form of a view icon: a red cross in the pixmap's top-right quarter.
QIcon crossedEyeIcon(const QIcon& icon);
