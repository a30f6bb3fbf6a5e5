#pragma once
// The main window's layout between runs, the default placement of floating panels, the three
// screen modes and the Tab key's panel hiding. The window owns one and hands it its parts.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>

#include "shell/ManagerMapWatch.h"
#include "shell/ManagerStateCheck.h"
#include "shell/PanelRemap.h"

class FakeDock;
class KwSubWindow;
class QAction;
class QActionGroup;
class QMainWindow;
class QToolBar;
class ToolPalette;

/// What the layout arranges. Every part but the window may be null (not built yet).
struct MainWindowParts {
    QMainWindow* window = nullptr;
    FakeDock* dock = nullptr;
    /// Every sub-window, each saved under "UI/SubWindows/" + its object name.
    QList<KwSubWindow*> subWindows;
    /// The dockable windows in placement order.
    KwSubWindow* navigator = nullptr;
    KwSubWindow* edgeFinding = nullptr;
    KwSubWindow* edgeBlending = nullptr;
    KwSubWindow* tip = nullptr;
    /// The two windows that never dock.
    KwSubWindow* colourWorkspace = nullptr;
    KwSubWindow* patchProperties = nullptr;
    /// The "Options" tool bar: the panels start below it; Tab hides it.
    QToolBar* optionsBar = nullptr;
    /// Docked on the left in Standard mode, floating in the full-screen modes; its state is
    /// saved under "UI/SubWindows/" + its object name.
    ToolPalette* palette = nullptr;
    /// Standard, Full Screen with Menu, Full Screen, in that order.
    QActionGroup* screenModes = nullptr;
    /// "Full Screen Mode": its help tells how to leave the mode.
    QAction* fullScreenAction = nullptr;
};

class MainWindowLayout : public QObject {
    Q_OBJECT
public:
    enum ScreenMode : int { Standard = 0, FullScreenWithMenu = 1, FullScreen = 2 };
    enum PanelsHidden : int { AllShown = 0, AllHidden = 1, SubWindowsHidden = 2 };
    /// Written with the layout and given to the toolkit's window-state save and restore.
    static constexpr int kPersistVersion = 0;

    explicit MainWindowLayout(const MainWindowParts& parts, QObject* parent = nullptr);

    /// The stored layout when "PersistVersion" matches, else the first-start layout; then
    /// the default placement runs once the event loop is idle.
    void restoreWindowLayout();
    void saveWindowLayout();
    /// Modes outside 0..2 are refused.
    void setScreenMode(int mode, bool force);

    /// The mode asked for last: one asked while the manager maps the window for the mode
    /// before is entered once it has (see ManagerMapWatch).
    int screenMode() const { return waitingMode_ >= 0 ? waitingMode_ : screenMode_; }
    int panelsHidden() const { return panelsHidden_; }
    bool wasMaximized() const { return wasMaximized_; }
    QRect normalGeometry() const { return normalGeometry_; }

    /// The first-start geometry: area inset by 10 % of its width and height on each side.
    static QRect insetArea(const QRect& area);
    /// geometry cut to the size of area and moved into it; unchanged when it lies inside.
    /// Any corners are taken (a stored rectangle may reach the int limits), and the result
    /// always lies inside area; an empty area answers it.
    static QRect fittedInto(const QRect& geometry, const QRect& area);

public slots:
    void setDefaultSubWindowStateSlot();
    void setScreenModeNormalSlot() { setScreenMode(Standard, false); }
    void setScreenModeFullWithMenuSlot() { setScreenMode(FullScreenWithMenu, false); }
    void setScreenModeFullSlot() { setScreenMode(FullScreen, false); }
    /// Standard, then Full Screen with Menu, then Full Screen, then Standard again.
    void toggleScreenModeSlot();
    /// Tab hides every panel, Shift+Tab the sub-windows; the same key again shows them.
    void tabPressed(bool shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect availableArea() const;
    void restoreStoredLayout();
    void restoreFirstStartLayout();
    void arrangePanelsForScreenMode(bool full, bool force);
    void arrangePalette(bool full, bool force);
    void dockPaletteLeft();
    void floatPalette();
    void showStandard();
    void showFullScreenWithMenu();
    void showFullScreen();
    void remapFloatingPanels();
    /// Drops the size states and sets the flags of the mode; a visible window that new flags
    /// unmap is watched until the manager has mapped it again.
    void setFrameless(bool frameless);
    /// The size state of the mode entered (full screen, the maximised Standard mode): asked
    /// at once of a window the manager has mapped, else once it has.
    void askSizeState(Qt::WindowState wanted);
    void windowsMapped();
    /// fromManager: the window manager reported the state (not the window's own request).
    void keepAskedState(bool fromManager);
    void keepFirstStartState(Qt::WindowStates state, bool fromManager);
    bool minimumOutgrewFirstStart() const;
    /// The window resized itself (not the manager's answer).
    void ownResize();
    /// While a first start is watched, a round trip through the manager after the window's
    /// latest requests; its answer is firstStartCaughtUp().
    void checkFirstStart();
    void firstStartCaughtUp();
    void askStateAgain(int mode, Qt::WindowState wanted);
    void requestStateAgain(Qt::WindowState wanted);
    int frameAllowance() const;
    QList<KwSubWindow*> dockables() const;
    int sideFrameAllowance() const;
    QSize freeFrameRoom() const;
    QList<QRect> shownFreeFrames(const KwSubWindow* only) const;
    struct PlacedFrame {
        KwSubWindow* window;
        QRect frame;
    };
    QList<PlacedFrame> plannedFreeFrames(const QRect& area, int y0, const KwSubWindow* only) const;
    /// The window manager has put a frame around the window.
    static bool isFramed(const QWidget* window);
    void placeFreeWindows(const QRect& area, int y0, const KwSubWindow* only = nullptr);
    static bool isPlanned(const KwSubWindow* window, const KwSubWindow* only);
    static int floatingHeight(const KwSubWindow* sub);
    void placeDockables(const QRect& area, int y0);
    int panelTop() const;

    MainWindowParts parts_;
    int screenMode_ = Standard;
    int panelsHidden_ = AllShown;
    bool wasMaximized_ = true;
    QRect normalGeometry_;
    QSet<QObject*> placedAtShow_;
    bool changingMode_ = false;
    ManagerMapWatch mapWatch_;
    PanelRemap panelRemap_{mapWatch_};
    /// A mode asked for while the manager still maps the window for the one before; -1: none.
    int waitingMode_ = -1;
    /// The size state to ask once the manager has mapped the window; NoState: none.
    Qt::WindowState stateAfterMap_ = Qt::WindowNoState;
    /// The window's own state requests of requestStateAgain are under way.
    bool requestingState_ = false;
    /// The size a first start gave the window before maximising it, kept from its show until
    /// a drop of the maximised state that the manager's take-back does not explain, the
    /// manager's answer to the last state asked again, or a mode of the user's choice
    /// (keepFirstStartState); invalid otherwise.
    QSize firstStartSize_;
    /// States asked again since the first start or entering Full Screen.
    int statesAskedAgain_ = 0;
    /// The manager's state read from the X server after it handled the window's requests.
    ManagerStateCheck stateCheck_;
    /// Maximised states asked again since the first start after such a reading.
    int statesCheckedAgain_ = 0;
    /// A state asked again whose answer (the manager's state change) has not come yet.
    bool askedAgainUnanswered_ = false;
    /// The window resized itself since the state was last asked again.
    bool resizedSinceAsked_ = false;
    /// Where the frames of free windows placed before they were framed go.
    QHash<QObject*, QPoint> framePlaces_;
};
