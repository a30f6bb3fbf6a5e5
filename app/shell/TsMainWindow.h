#pragma once
// The one top-level window: builds the user interface's object graph and wires the document,
// the engine thread, the file handler, the canvas, the tools and the sub-windows together.

#include "model/KwModel.h"

#include <QBrush>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class DragDropReceiver;
class FakeDock;
class FileHandler;
class KwSubWindow;
class KwTool;
class KwZoomWidget;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QMenu;
class QProgressBar;
class QSignalMapper;
class QSplitter;
class QToolButton;
class SorvaneCommand;
class SorvaneThread;
class TipWindow;
class TsSourceImage;

class TsMainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// The window's own actions, in creation order. An action that does not exist in the
    /// run mode is null.
    enum ActionId : int {
        OpenAction,
        SaveAction,
        SaveAsAction,
        UndoAction,
        RedoAction,
        CancelAction,
        PreferencesAction,
        ZoomInAction,
        ZoomOutAction,
        FitOnScreenAction,
        ActualPixelsAction,
        CleanAllAction,
        CleanKeepAction,
        CleanDeleteAction,
        CleanComplexAction,
        CleanLastSelectionAction,
        AutoFillImageAction,
        AutoFillKeepAction,
        AutoFillDeleteAction,
        GenerateMaskAction,
        CloseAction,
        ExitAction,
        SaveAndApplyAction,
        RevertMaskAction,
        RevertAllAction,
        LoadProjectAction,
        SaveProjectAction,
        SaveProjectAsAction,
        RevertProjectAction,
        ShowEdgesAction,
        HelpAction,
        TutorialsAction,
        HomePageAction,
        BuyBackgroundsAction,
        CheckForUpdatesAction,
        NewsAction,
        AboutAction,
        ToggleScreenModeAction,
        ActionCount
    };

    /// The eight menus in menu-bar order.
    enum MenuId : int { FileMenu, EditMenu, ImageMenu, BrushMenu, PatchMenu, ViewMenu, WindowMenu, HelpMenu, MenuCount };

    /// Builds everything; the window deletes itself when closed and is created hidden.
    TsMainWindow();
    ~TsMainWindow() override;

    /// The live window, or null.
    static TsMainWindow* instance();

    /// Cleared by "&Save and Apply" so that the following close does not ask.
    bool askBeforeDiscarding() const { return askBeforeDiscarding_; }
    void setAskBeforeDiscarding(bool ask) { askBeforeDiscarding_ = ask; }

    /// When the current tool exists and is disabled: the arrow tool if enabled, else NoTool.
    void ensureEnabledTool();
    /// Installs tool when it works in the current view tab, else the arrow tool when it does,
    /// else NoTool; nothing when the chosen tool is already current.
    void selectToolForTab(KwTool* tool);
    /// The Cut-out view's background: the background picker's, else solid white.
    QBrush backgroundBrush() const;

    /// Asks before anything that would lose unsaved work; true means go on. Sets the run's
    /// exit code: 2 nothing to lose, 1 discarded, 0 otherwise.
    bool confirmDiscardChanges(const QString& title);

    /// The about box (usable before any application object exists).
    static void aboutSlot(QWidget* parent);

    QAction* action(ActionId id) const { return actions_[id]; }
    QMenu* menu(MenuId id) const { return menus_[id]; }
    QMenu* recentFilesMenu() const { return recentFilesMenu_; }
    QMenu* recentProjectsMenu() const { return recentProjectsMenu_; }
    FileHandler* fileHandler() const { return fileHandler_; }
    SorvaneThread* sorvaneThread() const { return thread_; }
    KwZoomWidget* canvas() const { return canvas_; }
    QProgressBar* progressBar() const { return progressBar_; }
    TipWindow* tipWindow() const { return tipWindow_; }
    /// The tools the window made, in creation order (NoTool first).
    const std::vector<KwTool*>& tools() const { return tools_; }
    /// The brush of the given row of the brush table (Keep Exact 0 .. Erase Global 11), or null.
    KwTool* brush(int row) const;
    KwTool* noTool() const { return noTool_; }
    KwTool* arrowTool() const { return arrowTool_; }
    KwTool* panTool() const { return panTool_; }
    std::uint32_t undoCount() const { return undoCount_; }
    std::uint32_t redoCount() const { return redoCount_; }

signals:
    void preferencesChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setExitCode(int code);
    bool nothingToLose() const;
    int currentViewTab() const;
    void installTool(KwTool* tool);

    bool askBeforeDiscarding_ = true;
    std::array<QAction*, ActionCount> actions_{};
    std::array<QMenu*, MenuCount> menus_{};
    QMenu* recentFilesMenu_ = nullptr;
    QMenu* recentProjectsMenu_ = nullptr;
    QAction* viewTabSeparator_ = nullptr;
    QActionGroup* screenModeGroup_ = nullptr;
    QSignalMapper* recentFilesMapper_ = nullptr;
    QSignalMapper* recentProjectsMapper_ = nullptr;

    QToolButton* cancelButton_ = nullptr;
    QWidget* progressContainer_ = nullptr;
    QProgressBar* progressBar_ = nullptr;

    KwZoomWidget* canvas_ = nullptr;
    QSplitter* splitter_ = nullptr;
    FakeDock* fakeDock_ = nullptr;
    FileHandler* fileHandler_ = nullptr;
    DragDropReceiver* dropReceiver_ = nullptr;
    QPointer<SorvaneThread> thread_;

    TipWindow* tipWindow_ = nullptr;
    QList<KwSubWindow*> subWindows_;

    std::vector<KwTool*> tools_;
    KwTool* noTool_ = nullptr;
    KwTool* arrowTool_ = nullptr;
    KwTool* panTool_ = nullptr;
    std::array<KwTool*, 12> brushes_{};
    QPointer<KwTool> springLoadedTool_;

    std::uint32_t undoCount_ = 0;
    std::uint32_t redoCount_ = 0;
    bool closing_ = false;
    int currentViewTab_ = KwModel::WorkspaceTab;
};
