#pragma once
// The base of every interactive tool and the inert tool that is current when no other can be.

#include "model/Shape.h"

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ArrowTarget;
class KwRegion;
class QAction;
class QActionGroup;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class ToolOptions;

/// One interactive tool. Exactly one tool is current; it changes only through
/// selectToolSlot (the tool's checkable action in the shared exclusive group triggers it).
/// The canvas hands it mouse events in image pixel coordinates (widget position minus the
/// image origin, divided by the zoom) after updateDragState. GUI thread only.
class KwTool : public QObject {
    Q_OBJECT
public:
    /// Bits of the view tabs: Source 1, Workspace 2, Cut-out 4 (ImageView's values).
    using ViewTabs = int;
    using ViewTab = int;
    enum DragState : int { Idle = 0, Pressed = 1, Dragging = 2 };

    /// What the main window, the options bar, the view tabs and the colour workspace give
    /// the tools. Every hook may be empty; an empty hook does nothing (or answers the
    /// Workspace tab, or false).
    struct Hooks {
        std::function<void()> ensureEnabledTool;                    ///< main window fallback
        std::function<void(KwTool*)> showInOptionsBar;              ///< ToolOptions::setTool
        std::function<ViewTab()> currentViewTab;                    ///< ImageView::currentViewTab
        std::function<void(ViewTabs, ViewTab)> ensureViewTab;       ///< ImageView::ensureViewTab
        std::function<bool()> inToolSwitch;                         ///< Space-bar switch running
        std::function<void()> clearColourHighlight;                 ///< ColourDisplay::unHighlight
    };
    /// Replaces the hooks (the main window at start-up, tests).
    static void setHooks(Hooks hooks);
    static const Hooks& hooks();
    /// Whether the Space bar's switch to the hand tool (or back) is running: a tool change
    /// the user did not choose.
    static bool inToolSwitch();

    /// optionsBar and group null: the shared ones. menu and toolBar may be null; the action
    /// joins toolBar when it is a QToolBar or a QPushButton.
    KwTool(ToolOptions* optionsBar, QActionGroup* group, const QString& name, const QString& displayName,
        const QIcon& icon, const QString& shortcut, const QString& helpHtml, QWidget* menu, QWidget* toolBar);
    /// Deletes the options widget when it still exists; stops being current.
    ~KwTool() override;

    KwTool(const KwTool&) = delete;
    KwTool& operator=(const KwTool&) = delete;

    // ---- Process-wide ----
    /// The one current tool, null before the first selection.
    static KwTool* currentTool();
    /// The shared exclusive action group, made on first use (parent: setActionGroupParent).
    static QActionGroup* actionGroup();
    static void setActionGroupParent(QObject* parent);
    /// The default tool (the arrow tool registers itself) and the last-resort tool (NoTool).
    static KwTool* defaultTool();
    static void setDefaultTool(KwTool* tool);
    static KwTool* lastResortTool();
    static void setLastResortTool(KwTool* tool);
    /// Installs the default tool when it is enabled, else the last-resort tool; nothing when
    /// the current tool is enabled. The main window's ensureEnabledTool does this.
    static void fallBackToEnabledTool();

    // ---- Per tool ----
    const QString& name() const { return name_; }
    const QString& displayName() const { return displayName_; }
    QAction* action() const { return action_; }
    ToolOptions* optionsBar() const { return optionsBar_; }
    /// The widget the options bar shows for this tool, or null (brushes: the shared panel).
    virtual QWidget* optionsWidget() const { return optionsWidget_; }
    int dragState() const { return dragState_; }
    int previousDragState() const { return previousDragState_; }

    /// The action's what's-this help: "<p><b>name</b></p>" and helpHtml; empty for empty help.
    void setHelpText(const QString& helpHtml);
    /// The tool's view tabs hold the current view tab.
    bool worksInCurrentViewTab() const;
    /// The canvas calls this for every mouse event before the tool sees it (left button only).
    void updateDragState(QMouseEvent* event);

    // ---- Overridables ----
    virtual QCursor cursor() const;
    virtual void mousePressed(QMouseEvent* event, double x, double y);
    virtual void mouseMoved(QMouseEvent* event, double x, double y);
    virtual void mouseReleased(QMouseEvent* event, double x, double y);
    virtual void mouseDoubleClicked(QMouseEvent* event, double x, double y);
    /// Drops the preview rectangle, else the active Patch, else the active forced edge,
    /// else installs the default (or last-resort) tool.
    virtual void escapePressed();
    /// Key presses and releases that are not auto-repeats.
    virtual void keyEvent(QKeyEvent* event);
    virtual ViewTabs viewTabs() const;
    virtual ViewTab preferredViewTab() const;
    /// True: the canvas drops the Patch preview when a press reaches the tool.
    virtual bool clearsPreviewOnPress() const;
    /// True: the canvas hides the cursor, draws the brush outline and a cross, and records
    /// tablet pressure.
    virtual bool isBrush() const;
    virtual QColor cursorColour() const;
    virtual QColor strokeColour() const;
    /// Base: the model holds an image.
    virtual bool isEnabled() const;
    /// How the canvas has a Patch or forced edge drawn while this tool is current.
    virtual ShapePaintMode targetDrawStyle(ArrowTarget* target) const;
    /// The tool a temporary tool (pan, zoom) goes back to, or null.
    virtual KwTool* returnTool() const;
    virtual void activate(KwTool* previous) = 0;
    virtual void deactivate(KwTool* next) = 0;
    virtual bool clearsColourHighlight() const;

signals:
    /// A Patch tool made a new Patch.
    void userCreatedRegion(KwRegion* region);

public slots:
    /// Enables the action as isEnabled answers; a current tool that is not enabled falls back.
    void setEnabledSlot();
    /// Falls back and answers false when not enabled; otherwise triggers the action unless
    /// the tool is current, and answers true.
    bool installSlot();
    /// Makes this tool current: deactivate the old one, toolChanged, options bar, activate,
    /// view tab.
    void selectToolSlot();

protected:
    /// Takes the widget for the options bar; the tool deletes it with itself.
    void setOptionsWidget(QWidget* widget) { optionsWidget_ = widget; }
    void resetDragState() { dragState_ = previousDragState_ = Idle; }

private:
    void connectEnabling();

    int dragState_ = Idle;
    int previousDragState_ = Idle;
    QString name_;
    QString displayName_;
    QPointer<QAction> action_;
    ToolOptions* optionsBar_ = nullptr;
    QPointer<QWidget> optionsWidget_;
};

/// The inert tool: works in every tab, always enabled, options widget an empty label.
class NoTool : public KwTool {
    Q_OBJECT
public:
    explicit NoTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~NoTool() override;

    ViewTabs viewTabs() const override { return 127; }
    bool isEnabled() const override { return true; }
    void activate(KwTool*) override {}
    void deactivate(KwTool*) override {}
};
