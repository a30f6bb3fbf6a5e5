// The main window's screen modes and layout: the "Screen Mode" sub-menu, the key that cycles
// the modes, the palette's mode buttons, and the stored layout that carries them out.

#include "shell/TsMainWindowActionRow.h"

#include "canvas/ImageView.h"
#include "canvas/TabFilter.h"
#include "colour/ColourWorkspace.h"
#include "shell/ImageBlendingWindow.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/MainWindowHelp.h"
#include "shell/MainWindowLayout.h"
#include "shell/NavigatorWindow.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"
#include "widgets/TipWindow.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace {

// One checkable button per screen mode, each following its action both ways.
QWidget* screenModeButtons(const QList<QAction*>& modes)
{
    // The order follows the modes as createScreenModeMenu adds them, since the loop below pairs
    // icon and action by index alone.
    static const char* const icons[] = {":images/scrn-mode-nrml-13x12.png", ":images/scrn-mode-full-menu-13x12.png",
        ":images/scrn-mode-full-13x12.png"};
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("Screen Mode Buttons"));
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(holder);
    group->setExclusive(true);
    // The loop stops at the shorter of the action list and the icon table, so a fourth action
    // would get no button instead of reading past the array.
    for (int i = 0; i < modes.size() && i < 3; ++i) {
        QAction* mode = modes[i];
        auto* button = new QToolButton;
        const QPixmap icon(QString::fromLatin1(icons[i]));
        button->setIcon(icon);
        button->setIconSize(icon.size());
        // The button is sized from its pixmap: one of 13 by 12 gives a button of 16 by 16.
        button->setFixedSize(icon.width() + 3, icon.height() + 4);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The action's present state is copied here because toggled reports later changes only.
        button->setChecked(mode->isChecked());
        // The screen-mode actions carry no keys of their own: no empty brackets then.
        const QString keys = mode->shortcut().toString(QKeySequence::NativeText);
        button->setToolTip(keys.isEmpty() ? mode->toolTip() : QStringLiteral("%1 (%2)").arg(mode->toolTip(), keys));
        group->addButton(button);
        layout->addWidget(button);
        // A click triggers the action, and the action's toggled sets the button. setChecked emits
        // no clicked, so the pair cannot loop.
        QObject::connect(button, &QToolButton::clicked, mode, &QAction::trigger);
        QObject::connect(mode, &QAction::toggled, button, &QToolButton::setChecked);
    }
    return holder;
}

} // namespace

void TsMainWindow::createScreenModeActions()
{
    using Row = TsMainWindowActionRow;
    // Window-wide only (addMenuActionsToWindow): no menu shows it.
    static const Row rows[] = {
        {.id = ToggleScreenModeAction, .text = QT_TR_NOOP("Toogle Screen Mode"), .keys = QT_TR_NOOP("F"),
            .handler = &TsMainWindow::toggleScreenModeSlot},
    };
    makeActions(rows);
}

// Has to run before addScreenModeButtons and createLayout: both read screenModeGroup_, and without
// it the palette gets no buttons and the layout no full-screen action.
void TsMainWindow::createScreenModeMenu(QMenu* view)
{
    QMenu* screen = view->addMenu(tr("Screen Mode"));
    screen->setToolTip(tr("Screen Mode"));
    screen->setWhatsThis(mainwindowhelp::screenMode());
    screen->menuAction()->setWhatsThis(mainwindowhelp::screenMode());
    screenModeGroup_ = new QActionGroup(this);
    screenModeGroup_->setExclusive(true);
    // A row's position is its mode number, 0 to 2, as the three slots pass it to setScreenMode.
    // createLayout relies on the same order.
    const std::pair<const char*, void (TsMainWindow::*)()> modes[] = {
        {QT_TR_NOOP("Standard Screen Mode"), &TsMainWindow::setScreenModeNormalSlot},
        {QT_TR_NOOP("Full Screen with Menu Mode"), &TsMainWindow::setScreenModeFullWithMenuSlot},
        {QT_TR_NOOP("Full Screen Mode"), &TsMainWindow::setScreenModeFullSlot}};
    for (const auto& [text, slot] : modes) {
        QAction* a = screen->addAction(tr(text));
        a->setCheckable(true);
        a->setToolTip(a->text());
        a->setWhatsThis(mainwindowhelp::screenMode());
        screenModeGroup_->addAction(a);
        // Connected to triggered and not toggled, so that checking an action from code, as below,
        // does not call the slot.
        connect(a, &QAction::triggered, this, slot);
    }
    // The first action matches the mode 0 that screenMode reports while there is no layout.
    screenModeGroup_->actions().first()->setChecked(true);
}

// The palette must exist by now; only the group is tested.
void TsMainWindow::addScreenModeButtons()
{
    if (screenModeGroup_)
        toolPalette_->placeWidget(2, screenModeButtons(screenModeGroup_->actions()), 1, Qt::AlignCenter);
}

// Copies the pointers as they are at this moment, so the windows, the palette and the screen mode
// menu have to be made first.
void TsMainWindow::createLayout()
{
    MainWindowParts parts;
    parts.window = this;
    parts.dock = fakeDock_;
    parts.subWindows = subWindows_;
    parts.navigator = navigatorWindow_;
    parts.edgeFinding = edgeFinder_;
    parts.edgeBlending = findChild<ImageBlendingWindow*>();
    parts.tip = tipWindow_;
    parts.colourWorkspace = colourWorkspace_;
    parts.patchProperties = patchProperties_;
    // Found by object name, which contains the translated title: the bar must have been named with
    // the same translation of "Options".
    parts.optionsBar = findChild<QToolBar*>(QStringLiteral("ToolBar:") + tr("Options"));
    parts.palette = toolPalette_;
    parts.screenModes = screenModeGroup_;
    // Index 2 is "Full Screen Mode". With any other number of actions the index would prove
    // nothing, so the part is left unset.
    if (screenModeGroup_ && screenModeGroup_->actions().size() == 3)
        parts.fullScreenAction = screenModeGroup_->actions().at(2);
    layout_ = new MainWindowLayout(parts, this);
    // Tab and Shift+Tab in the image area hide the panels.
    for (TabFilter* filter : imageView_->findChildren<TabFilter*>())
        connect(filter, &TabFilter::tabPressed, layout_, &MainWindowLayout::tabPressed);
}

// Before createLayout has run the answer is 0, the standard mode.
int TsMainWindow::screenMode() const
{
    return layout_ ? layout_->screenMode() : 0;
}

// A request made before the layout exists is dropped, not kept for later.
void TsMainWindow::setScreenMode(int mode)
{
    if (layout_)
        layout_->setScreenMode(mode, false);
}

// Counts on from the layout's mode, not from the checked action: 0 gives 1, 1 gives 2, and 2 gives
// 3 % 3 = 0.
void TsMainWindow::toggleScreenModeSlot() { setScreenMode((screenMode() + 1) % 3); }
void TsMainWindow::setScreenModeNormalSlot() { setScreenMode(0); }
void TsMainWindow::setScreenModeFullWithMenuSlot() { setScreenMode(1); }
void TsMainWindow::setScreenModeFullSlot() { setScreenMode(2); }
