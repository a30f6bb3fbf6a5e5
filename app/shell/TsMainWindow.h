#pragma once
// The one top-level window: builds the user interface's object graph and wires the document,
// the engine thread, the file handler, the canvas, the tools and the sub-windows together.

#include "canvas/KwTool.h"
#include "engine/SorvaneCommand.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/TsSourceImage.h"

#include <QBrush>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <initializer_list>
#include <cstdint>
#include <span>
#include <vector>

class BackgroundPicker;
class DragDropReceiver;
class FakeDock;
class MainWindowLayout;
class ImageEdgeFinder;
class ImageView;
class FileHandler;
class KwSubWindow;
class KwTool;
class KwZoomWidget;
class NavigatorWindow;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QMenu;
class QProgressBar;
class QTimer;
class QSignalMapper;
class QSplitter;
class QToolButton;
class RegionalProperties;
class SorvaneCommand;
class SorvaneThread;
class TipWindow;
class ColourWorkspace;
class ToolOptions;
class ToolPalette;
struct TsMainWindowActionRow;
class TsSourceImage;
class ViewOptions;
class ZoomTool;

class TsMainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// The window's own actions. An action that does not exist in the run mode is null.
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
    /// From now on the unsaved-changes question counts as answered Discard however it ends
    /// (the run is being ended from outside, and the window must not stay open).
    void discardChangesOnClose() { discardChangesOnClose_ = true; }
    /// Whether the window has begun to close: it waits for an open to end, for a save to be
    /// written or for the engine.
    bool isClosing() const { return closing_ || closeAfterOpen_ || closeAfterSaves_; }
    /// The close waits for a save asked for before it (the status bar says so).
    bool closeWaitsForSaves() const { return closeAfterSaves_; }

    /// The about box (usable before any application object exists).
    static void aboutSlot(QWidget* parent);

    QAction* action(ActionId id) const { return actions_[id]; }
    QMenu* menu(MenuId id) const { return menus_[id]; }
    QMenu* recentFilesMenu() const { return recentFilesMenu_; }
    QMenu* recentProjectsMenu() const { return recentProjectsMenu_; }
    FileHandler* fileHandler() const { return fileHandler_; }
    SorvaneThread* sorvaneThread() const { return thread_; }
    KwZoomWidget* canvas() const { return canvas_; }
    ImageView* imageView() const { return imageView_; }
    QProgressBar* progressBar() const { return progressBar_; }
    TipWindow* tipWindow() const { return tipWindow_; }
    ImageEdgeFinder* edgeFinder() const { return edgeFinder_; }
    RegionalProperties* patchProperties() const { return patchProperties_; }
    ColourWorkspace* colourWorkspace() const { return colourWorkspace_; }
    /// The tools the window made, in creation order (NoTool first).
    const std::vector<KwTool*>& tools() const { return tools_; }
    /// The brush of the given row of the brush table (Keep Exact 0 .. Erase Global 11), or null.
    KwTool* brush(int row) const;
    KwTool* noTool() const { return noTool_; }
    KwTool* arrowTool() const { return arrowTool_; }
    KwTool* panTool() const { return panTool_; }
    ZoomTool* zoomTool() const { return zoomTool_; }
    std::uint32_t undoCount() const { return undoCount_; }
    std::uint32_t redoCount() const { return redoCount_; }
    /// The view tab shown (ImageView::ViewTab bits, as KwModel::ViewTab) and a change of it.
    int currentViewTab() const;
    void setCurrentViewTab(int tab);
    /// 0 standard, 1 full screen with menu, 2 full screen.
    int screenMode() const;
    /// Stored layout, screen modes and Tab (null until construction step 12).
    MainWindowLayout* windowLayout() const { return layout_; }

signals:
    void preferencesChanged();
    void viewTabChanged(int tab);

public slots:
    void addTabAction(QAction* action);
    void escapeKeyPressedSlot(QKeyEvent* event);

    // Engine feedback.
    void commandStartedSlot(SorvaneCommand* command);
    void commandFinishedSlot(SorvaneCommand* command);
    void commandCancellingSlot(SorvaneCommand* command);
    void commandDiscardedSlot(SorvaneCommand* command);
    void commandProgressSlot(int percent);
    /// No command waits or runs: the status text goes at once, the bar (at its end) shortly
    /// after, so a person sees the end reached.
    void commandsIdleSlot();
    void deadLibrarySlot(SorvaneCommand* command, const QString& message);
    void submissionRejectedOnDeadLibSlot(SorvaneCommand* command);

    // Enabling.
    void updateUndoRedoEnabledness();
    void updateCancelEnabledness();
    void updateGenerateMaskEnablednessSlot();
    void updateShowEdgesSlot();
    void svUndoStackChangedSlot(std::uint32_t undo, std::uint32_t redo);
    void statusesPresentChangedSlot(int statuses);
    void imageChangedSlot(const TsSourceImage* image);
    void imageAnalysisHasBegunSlot();
    void regionCreatedSlot();
    void activeRegionChangedSlot(KwRegion* region, KwModel::Permanence permanence);

    // Document commands.
    void undoSlot();
    void redoSlot();
    void cleanAllSlot();
    void cleanKeepSlot();
    void cleanDeleteSlot();
    void cleanComplexSlot();
    void cleanLastSelectionSlot();
    void generateMaskSlot();
    void saveAndApplySlot();
    void revertSlot();
    void revertAllSlot();
    void invokePreferencesSlot();

    // Menus, title and links.
    void recentFilesChanged(const QStringList& files);
    void recentProjectsChanged(const QStringList& projects);
    void syncResolutionMenuSlot(int index);
    void syncResolutionComboSlot(QAction* action);
    void setWindowTitleSlot();
    void helpSlot();
    void tutorialsSlot();
    void homePageSlot();
    void buyBackgroundsSlot();
    void toggleScreenModeSlot();
    void setScreenModeNormalSlot();
    void setScreenModeFullWithMenuSlot();
    void setScreenModeFullSlot();

private slots:
    void closureCompleteSlot();
    /// Opens the command line's file once the window is on screen (or after a while).
    void openFirstFile(const QString& path, int triesLeft);
    void recentFileChosen(const QString& path);
    void recentProjectChosen(const QString& path);

protected:
    bool event(QEvent* event) override;
    /// While the window is disabled: the Exit key pressed in any of the program's windows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Construction steps and wiring (TsMainWindow.cpp).
    void createCentralParts();
    void createSubWindows();
    void createOptionsBar();
    void connectModel();
    void installCanvasHooks();
    void setInitialEnabling();
    void reloadControlFile();

    // The action tables and the menu bar (TsMainWindowActions.cpp).
    void createActions();
    /// Makes the rows' actions that exist in this run, in the rows' order.
    void makeActions(std::span<const TsMainWindowActionRow> rows);
    void connectRow(const TsMainWindowActionRow& row, QAction* action);
    void connectTarget(ActionId id, QObject* receiver, const char* slot);
    /// Enables the action when it exists and has a target (actions whose target does not
    /// exist yet stay disabled).
    void setEnabledIfExists(ActionId id, bool enabled);
    void createMenus();
    void addExisting(QMenu* menu, std::initializer_list<ActionId> ids);
    void addMenuActionsToWindow();

    // Files (TsMainWindowFiles.cpp).
    void createFileHandler();
    void createFileActions();
    void createFileMenu();
    void connectRecentMenus();
    void connectFileHandlerLists();
    void fillRecentMenu(QMenu* menu, QSignalMapper* mapper, const QStringList& entries);
    void handOverFirstImage();
    void handOverImages(TsSourceImage* input, TsSourceImage* output);
    void openFile(const QString& path);
    void updateImageActions(const TsSourceImage* image);
    void showWelcomeTip();
    bool hasCurrentProject() const;
    /// Run mode 0: the change count equals the one of the last cut-out or project save.
    bool changesSaved() const;

    // Close (TsMainWindowClose.cpp).
    void setExitCode(int code);
    /// Within an open: ignores the close, which comes again once the open has ended.
    bool closeWaitsForOpen(QCloseEvent* event);
    bool closeWaitsForSaves(QCloseEvent* event);
    bool isExitKey(const QKeyEvent& key) const;
    /// The widget is this window or lies in it or in one of its own windows (floating
    /// palette and panels, dialogs).
    bool isOwnWidget(const QObject* object) const;
    void finishWaitedClose(QCloseEvent* event);
    void closeConfirmed(QCloseEvent* event);
    void refuseFailedApply();
    void releaseThreadAndAccept(QCloseEvent* event);

    // Edit (TsMainWindowEdit.cpp).
    void createEditActions();
    void createEditMenu();

    // Image menu and mask (TsMainWindowImage.cpp).
    void createImageActions();
    void createImageMenu();
    void createResolutionMenu(QMenu* image);
    bool nothingToLose() const;

    // View (TsMainWindowView.cpp).
    void createViewActions();
    void createViewMenu();
    void createNavigator();
    void connectZoomActions();
    /// The zoom tool, its View menu entry and its connections to the view and the navigator.
    void createZoomTool();
    void ensureViewTab(int allowed, int target);

    // Help menu (TsMainWindowHelpMenu.cpp).
    void createHelpActions();
    void createHelpMenu();
    void openAddress(const QString& address);

    // Screen modes and layout (TsMainWindowScreenModes.cpp).
    void createScreenModeActions();
    void createScreenModeMenu(QMenu* view);
    void addScreenModeButtons();
    void createLayout();
    void setScreenMode(int mode);

    // Status bar and engine feedback (TsMainWindowStatus.cpp).
    void createSorvaneThread();
    void createStatusBar();
    void createProgressBar();
    void createViewOptions();
    void connectStatusTexts();
    void showCommandStatus(const QString& text);
    /// The bar's standing text: what a waiting close waits for, else what runs, else none.
    void showStandingStatus();
    /// The bar between commands: no value, so no percentage is shown.
    void showProgressIdle();

    // Tools (TsMainWindowTools.cpp) and Patch tools (TsMainWindowPatches.cpp).
    void createTools();
    void createImageTools();
    /// The three Patch tools in the Patch menu, then the model's Patch actions.
    void createPatchTools();
    /// "Increase/Decrease Brush Size" on the Delete Exact brush.
    void createBrushSizeKeys();
    void installToolHooks();
    void installTool(KwTool* tool);

    // Tool palette (TsMainWindowPalette.cpp).
    void fillToolPalette();
    void addToolButtons();
    void addColourWorkspaceButton();

    bool askBeforeDiscarding_ = true;
    bool discardChangesOnClose_ = false;
    std::array<QAction*, ActionCount> actions_{};
    std::array<QMenu*, MenuCount> menus_{};
    QMenu* recentFilesMenu_ = nullptr;
    QMenu* recentProjectsMenu_ = nullptr;
    QAction* viewTabSeparator_ = nullptr;
    QActionGroup* screenModeGroup_ = nullptr;
    QActionGroup* resolutionGroup_ = nullptr;
    QSignalMapper* recentFilesMapper_ = nullptr;
    QSignalMapper* recentProjectsMapper_ = nullptr;

    QToolButton* cancelButton_ = nullptr;
    QWidget* progressContainer_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    /// Ends the bar's idle wait after the last command (single shot).
    QTimer* progressIdleTimer_ = nullptr;
    /// What the status bar says of the current command (its name, or that it is cancelling),
    /// from its start to the end of its finish step; empty when no command waits or
    /// runs. A status tip that clears the bar (a menu entry hovered) gives this back.
    QString commandStatus_;
    /// Between a command's start and its finish: progress outside that belongs to no command.
    bool commandRunning_ = false;
    /// The running command was asked to stop: its bar does not go to its end.
    bool commandCancelling_ = false;

    ImageView* imageView_ = nullptr;
    KwZoomWidget* canvas_ = nullptr;
    QSplitter* splitter_ = nullptr;
    FakeDock* fakeDock_ = nullptr;
    FileHandler* fileHandler_ = nullptr;
    DragDropReceiver* dropReceiver_ = nullptr;
    QPointer<SorvaneThread> thread_;

    TipWindow* tipWindow_ = nullptr;
    ColourWorkspace* colourWorkspace_ = nullptr;
    NavigatorWindow* navigatorWindow_ = nullptr;
    ToolOptions* toolOptions_ = nullptr;
    ToolPalette* toolPalette_ = nullptr;
    ViewOptions* viewOptions_ = nullptr;
    BackgroundPicker* backgroundPicker_ = nullptr; // owned: no parent
    ImageEdgeFinder* edgeFinder_ = nullptr;
    RegionalProperties* patchProperties_ = nullptr;
    QList<KwSubWindow*> subWindows_;

    std::vector<KwTool*> tools_;
    KwTool* noTool_ = nullptr;
    KwTool* arrowTool_ = nullptr;
    KwTool* panTool_ = nullptr;
    ZoomTool* zoomTool_ = nullptr;
    std::array<KwTool*, 12> brushes_{};
    QPointer<KwTool> springLoadedTool_;

    std::uint32_t undoCount_ = 0;
    std::uint32_t redoCount_ = 0;
    bool closing_ = false;      // waiting for the engine to finish before closing
    bool closureDone_ = false;  // the engine has finished: the next close goes through
    bool closeAfterOpen_ = false; // a close came while an image or project was being opened
    bool closeAfterSaves_ = false; // a close waits for a save asked for before it
    MainWindowLayout* layout_ = nullptr;
    int applyChangeCount_ = -1; // the change count the cut-out of "&Save and Apply" must reach
    QList<QAction*> untargeted_;
};
