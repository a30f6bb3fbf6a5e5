/*
 * Decides which tool is current and runs the hand-over from one to the next. installSlot checks
 * that a tool is enabled and triggers its action; the action's signal reaches selectToolSlot,
 * which deactivates the old tool, publishes the new one and activates it. Signals from the model
 * and the engine thread run setEnabledSlot, which greys the action and sends a disabled current
 * tool to a fallback. All tools share the state at the top, so a change there affects every one of
 * them.
 */
#include "canvas/KwTool.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/TsSourceImage.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>

namespace {

// Process-wide tool state, GUI thread only.
KwTool::Hooks theHooks;
// This pointer and the default and last-resort ones own nothing; the destructor clears whichever
// of them names the dying tool.
KwTool* theCurrentTool = nullptr;
QPointer<QActionGroup> theActionGroup;
QPointer<QObject> theActionGroupParent;
KwTool* theDefaultTool = nullptr;
KwTool* theLastResortTool = nullptr;

constexpr KwTool::ViewTab kWorkspaceTab = 2;

} // namespace

void KwTool::setHooks(Hooks hooks)
{
    theHooks = std::move(hooks);
}

const KwTool::Hooks& KwTool::hooks()
{
    return theHooks;
}

KwTool* KwTool::currentTool()
{
    return theCurrentTool;
}

QActionGroup* KwTool::actionGroup()
{
    if (!theActionGroup) {
        // The parent may still be null here, since setActionGroupParent moves an existing group
        // under a later parent.
        theActionGroup = new QActionGroup(theActionGroupParent.data());
        theActionGroup->setExclusive(true);
    }
    return theActionGroup;
}

void KwTool::setActionGroupParent(QObject* parent)
{
    theActionGroupParent = parent;
    if (theActionGroup)
        theActionGroup->setParent(parent);
}

KwTool* KwTool::defaultTool()
{
    return theDefaultTool;
}

void KwTool::setDefaultTool(KwTool* tool)
{
    theDefaultTool = tool;
}

KwTool* KwTool::lastResortTool()
{
    return theLastResortTool;
}

void KwTool::setLastResortTool(KwTool* tool)
{
    theLastResortTool = tool;
}

void KwTool::fallBackToEnabledTool()
{
    if (theCurrentTool && theCurrentTool->isEnabled())
        return;
    if (theDefaultTool && theDefaultTool->isEnabled())
        theDefaultTool->installSlot();
    else if (theLastResortTool && theLastResortTool != theCurrentTool)
        theLastResortTool->installSlot();
}

namespace {

// The main window's fallback, or the plain one while there is no main window.
void askForFallback()
{
    if (theHooks.ensureEnabledTool)
        theHooks.ensureEnabledTool();
    else
        KwTool::fallBackToEnabledTool();
}

} // namespace

KwTool::KwTool(ToolOptions* optionsBar, QActionGroup* group, const QString& name, const QString& displayName,
    const QIcon& icon, const QString& shortcut, const QString& helpHtml, QWidget* menu, QWidget* toolBar)
    : name_(name), displayName_(displayName), optionsBar_(optionsBar)
{
    QActionGroup* owner = group ? group : actionGroup();
    // A QAction made with a QActionGroup as parent joins that group, so checking one tool's action
    // unchecks the others.
    action_ = new QAction(icon, displayName, owner);
    if (!shortcut.isEmpty()) {
        action_->setShortcut(QKeySequence(shortcut));
        // Without a tool tip of its own the action answers its text, so "Forced Edge Tool" with
        // shortcut G becomes "Forced Edge Tool (G)".
        action_->setToolTip(
            QStringLiteral("%1 (%2)").arg(action_->toolTip(), action_->shortcut().toString(QKeySequence::NativeText)));
    }
    action_->setCheckable(true);
    setHelpText(helpHtml);
    if (menu)
        menu->addAction(action_);
    if (qobject_cast<QToolBar*>(toolBar) || qobject_cast<QPushButton*>(toolBar))
        toolBar->addAction(action_);
    connect(action_, &QAction::triggered, this, &KwTool::selectToolSlot);
    connectEnabling();
    // During construction this reaches the base isEnabled, so a subclass that overrides it has to
    // call setEnabledSlot again in its own constructor.
    setEnabledSlot();
}

void KwTool::connectEnabling()
{
    KwModel* model = KwModel::instance();
    connect(model, &KwModel::activeRegionChanged, this, &KwTool::setEnabledSlot);
    connect(model, &KwModel::tellImageChanged, this, &KwTool::setEnabledSlot);
    connect(model, &KwModel::smegChanged, this, &KwTool::setEnabledSlot);
    if (SorvaneThread* thread = SorvaneThread::instance())
        connect(thread, &SorvaneThread::stateChanged, this, &KwTool::setEnabledSlot);
    // The view tab: ImageView::viewTabChanged is connected to setEnabledSlot by the view.
}

KwTool::~KwTool()
{
    // An options bar may have deleted the widget already; the QPointer is then null and the delete
    // does nothing.
    delete optionsWidget_.data();
    if (theCurrentTool == this)
        theCurrentTool = nullptr;
    if (theDefaultTool == this)
        theDefaultTool = nullptr;
    if (theLastResortTool == this)
        theLastResortTool = nullptr;
    // The action belongs to its group; a tool that goes first takes its action along.
    delete action_.data();
}

void KwTool::setHelpText(const QString& helpHtml)
{
    if (helpHtml.isEmpty())
        action_->setWhatsThis(QString());
    else
        action_->setWhatsThis(QStringLiteral("<p><b>%1</b></p>").arg(displayName_) + helpHtml);
}

bool KwTool::worksInCurrentViewTab() const
{
    // The tabs are compared as bits: the base's 2 fails in Source (1), while NoTool's 127 matches
    // 1, 2 and 4.
    const ViewTab tab = theHooks.currentViewTab ? theHooks.currentViewTab() : kWorkspaceTab;
    return (viewTabs() & tab) != 0;
}

void KwTool::updateDragState(QMouseEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        // A move event has no button of its own, so the held buttons are tested. A move without an
        // earlier press stays Idle even with the button down.
        if ((event->buttons() & Qt::LeftButton) && dragState_ != Idle) {
            // Pressed followed by Dragging marks the first move of a drag; from the second move on
            // both states read Dragging.
            previousDragState_ = dragState_;
            dragState_ = Dragging;
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends the second press of a double click as MouseButtonDblClick, so it has to count as a
    // press too.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        previousDragState_ = dragState_;
        dragState_ = Pressed;
    } else if (type == QEvent::MouseButtonRelease) {
        // After a release the previous state tells a plain click (Pressed) from a drag (Dragging).
        previousDragState_ = dragState_;
        dragState_ = Idle;
    }
}

QCursor KwTool::cursor() const
{
    return QCursor(Qt::ArrowCursor);
}

void KwTool::mousePressed(QMouseEvent*, double, double) {}
void KwTool::mouseMoved(QMouseEvent*, double, double) {}
void KwTool::mouseReleased(QMouseEvent*, double, double) {}
void KwTool::mouseDoubleClicked(QMouseEvent*, double, double) {}
void KwTool::keyEvent(QKeyEvent*) {}

void KwTool::escapePressed()
{
    // Each call undoes one level: with both a preview rectangle and an active region, the first
    // Escape clears the preview and the second the region.
    resetDragState();
    KwModel* model = KwModel::instance();
    if (model->previewRect()) {
        model->clearPreviewRect();
    } else if (model->activeRegion()) {
        model->setActiveRegion(nullptr, KwModel::Permanent);
    } else if (model->activeForcedEdge()) {
        model->setActiveForcedEdge(nullptr);
    } else if (theDefaultTool) {
        theDefaultTool->installSlot();
    } else if (theLastResortTool) {
        theLastResortTool->installSlot();
    }
}

bool KwTool::inToolSwitch()
{
    // Calling an empty std::function throws, so each hook is tested before it is called.
    return theHooks.inToolSwitch && theHooks.inToolSwitch();
}

KwTool::ViewTabs KwTool::viewTabs() const
{
    return kWorkspaceTab;
}

KwTool::ViewTab KwTool::preferredViewTab() const
{
    return kWorkspaceTab;
}

bool KwTool::clearsPreviewOnPress() const
{
    return true;
}

bool KwTool::isBrush() const
{
    return false;
}

QColor KwTool::cursorColour() const
{
    return QColor(0, 0, 0);
}

QColor KwTool::strokeColour() const
{
    return QColor(0, 0, 0);
}

bool KwTool::isEnabled() const
{
    return KwModel::instance()->sourceImage() != nullptr;
}

ShapePaintMode KwTool::targetDrawStyle(ArrowTarget*) const
{
    return ShapePlain;
}

KwTool* KwTool::returnTool() const
{
    return nullptr;
}

bool KwTool::clearsColourHighlight() const
{
    return true;
}

void KwTool::setEnabledSlot()
{
    const bool enabled = isEnabled();
    action_->setEnabled(enabled);
    // Many tools hear the same signal, but only the current one asks for a replacement.
    if (theCurrentTool == this && !enabled)
        askForFallback();
}

bool KwTool::installSlot()
{
    if (!isEnabled()) {
        askForFallback();
        return false;
    }
    if (theCurrentTool != this) {
        // A disabled action ignores trigger(); the action may lag behind isEnabled when the
        // state it depends on changed without a signal.
        action_->setEnabled(true);
        action_->trigger();
    }
    return true;
}

void KwTool::selectToolSlot()
{
    if (clearsColourHighlight() && theHooks.clearColourHighlight)
        theHooks.clearColourHighlight();
    KwTool* previous = theCurrentTool;
    // Triggering the current tool's action again also comes here, so a tool can be deactivated and
    // activated with itself as the argument.
    if (previous)
        previous->deactivate(this);
    // Set after deactivate, so that the old tool still counts as current while it cleans up, and
    // before toolChanged, so that listeners asking currentTool() get the new one.
    theCurrentTool = this;
    // Needed when the slot is called directly; after a trigger the action is already checked and
    // nothing changes.
    action_->setChecked(true);
    emit KwModel::instance()->toolChanged(this);
    if (theHooks.showInOptionsBar)
        theHooks.showInOptionsBar(this);
    activate(previous);
    // The tab changes last, when the tool is fully active. A Space-bar switch skips this, so a
    // temporary tool leaves the user's view alone.
    if (theHooks.ensureViewTab && !inToolSwitch())
        theHooks.ensureViewTab(viewTabs(), preferredViewTab());
}

NoTool::NoTool(QWidget* menu, QWidget* toolBar)
    : KwTool(nullptr, nullptr, QStringLiteral("No Tool"), QCoreApplication::translate("NoTool", "No Tool"),
          QIcon(), QString(), QString(), menu, toolBar)
{
    setOptionsWidget(new QLabel(QString()));
    // The newest NoTool becomes the last resort, replacing any earlier one.
    setLastResortTool(this);
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

NoTool::~NoTool() = default;
