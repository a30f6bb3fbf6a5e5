/*
 * Keeps a tab bar, an exclusive group of actions and the listeners that show the picture in step.
 * A tab's index is also its index in entries_ and actions_, so addViewTab must extend all three
 * together. A shortcut, a click or ensureViewTab changes the tab bar, whose currentChanged signal
 * runs currentTabChanged; that checks the matching action and announces the page and the view.
 * Zooming and panning go straight to the workspace.
 */
#include "canvas/ImageView.h"

#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TabFilter.h"
#include "canvas/TsWorkspace.h"
#include "support/HelpLinks.h"
#include "widgets/TipWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

struct TabRow {
    const char* label;
    const char* title;
    const char* toolTip;
    ImageView::ViewTab tab;
};

// The row order sets the tab order and also the shortcuts, because addViewTab numbers them by
// count: 1, 2 and 3.
const TabRow kTabs[] = {
    {QT_TRANSLATE_NOOP("ImageView", "&Source"), QT_TRANSLATE_NOOP("ImageView", "<p><b>Image View &mdash; Source</b></p>"),
     QT_TRANSLATE_NOOP("ImageView", "Show original image"), ImageView::Source},
    {QT_TRANSLATE_NOOP("ImageView", "&Workspace"),
     QT_TRANSLATE_NOOP("ImageView", "<p><b>Image View &mdash; Workspace</b></p>"),
     QT_TRANSLATE_NOOP("ImageView", "Show working image where masks are applied"), ImageView::Workspace},
    {QT_TRANSLATE_NOOP("ImageView", "&Cut-out"), QT_TRANSLATE_NOOP("ImageView", "<p><b>Image View &mdash; Cut-out</b></p>"),
     QT_TRANSLATE_NOOP("ImageView", "Show cut-out image"), ImageView::Cutout},
};

// Lets the tools ask this view for its tab until the main window sets the hooks itself.
void offerTabHooks(ImageView* view)
{
    // The hooks are copied, completed and set back whole, so those that others have filled stay in
    // place.
    KwTool::Hooks hooks = KwTool::hooks();
    if (hooks.currentViewTab)
        return;
    // The hooks are process-wide and can outlive the view; after its deletion they answer
    // Workspace or do nothing.
    QPointer<ImageView> guarded(view);
    hooks.currentViewTab = [guarded] { return guarded ? int(guarded->currentViewTab()) : int(ImageView::Workspace); };
    hooks.ensureViewTab = [guarded](int allowed, int target) {
        if (guarded)
            guarded->ensureViewTab(allowed, ImageView::ViewTab(target));
    };
    KwTool::setHooks(hooks);
}

} // namespace

ImageView::ImageView(QWidget* parent)
    : QWidget(parent), group_(new QActionGroup(this)), tabBar_(new QTabBar(this)), workspace_(nullptr)
{
    group_->setExclusive(true);
    connect(tabBar_, &QTabBar::currentChanged, this, &ImageView::currentTabChanged);
    workspace_ = new TsWorkspace(this);
    const QString help = tr("<p>View your image in one of three ways:</p><ul><li><b>Source</b> (1): The Source view shows the original image.</li><li><b>Workspace</b> (2): The Workspace view is where you create the cut-out masks.</li><li><b>Cut-out</b> (3): The Cut-out view shows the cut-out image.</li></ul><p>Cut-out view is only updated when you click the <b>Create Cut-out</b> button on the <b>Tool Palette</b> or when you create a <b>Preview Cut-out</b>.</p><p><b><i>Consider: </i></b>Using the 1,2,3 shortcut keys to toggle between these views.</p>")
        + learnMoreLink(QStringLiteral("4-Tessaro_Tools/Project_Window.htm"));
    for (const TabRow& row : kTabs)
        addViewTab(workspace_, tr(row.label), tr(row.title) + help, tr(row.toolTip), row.tab);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabBar_);
    layout->addWidget(workspace_, 1);
    connect(workspace_, &TsWorkspace::sayDisplayedRectChanged, this, &ImageView::sayViewportRectChanged);
    // The first tab, Source, is current by now; 1 & 2 is 0, so this moves the bar to Workspace.
    ensureViewTab(Workspace, Workspace);
    new TabFilter(this);
    offerTabHooks(this);
}

ImageView::~ImageView() = default;

KwZoomWidget* ImageView::canvas() const
{
    return workspace_->canvas();
}

ImageView::ViewTab ImageView::currentViewTab() const
{
    const int index = tabBar_->currentIndex();
    if (index < 0 || index >= entries_.size())
        return Workspace;
    return entries_[index].tab;
}

void ImageView::ensureViewTab(ViewTabs allowed, ViewTab target)
{
    // Tabs are single bits, so allowed can hold several: 3 keeps Source (1) or Workspace (2),
    // while Cut-out (4) has to move to target. The index is tested as well because currentViewTab
    // answers Workspace even when no tab is current.
    if (tabBar_->currentIndex() >= 0 && (currentViewTab() & allowed))
        return;
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].tab == target) {
            tabBar_->setCurrentIndex(i);
            return;
        }
    }
}

QAction* ImageView::addViewTab(QWidget* page, const QString& label, const QString& help, const QString& toolTip,
                               ViewTab tab)
{
    int pageIndex = int(pages_.indexOf(page));
    if (pageIndex < 0) {
        pageIndex = int(pages_.size());
        pages_.append(page);
    }
    entries_.append({tab, pageIndex});
    QString text = label;
    // The tab drops the mnemonic marker, which the action's label below keeps.
    text.remove(QLatin1Char('&'));
    const int index = tabBar_->addTab(text);
    tabBar_->setTabWhatsThis(index, help);
    tabBar_->setTabToolTip(index, toolTip);

    auto* action = new QAction(label, group_);
    // Read before the action is appended, so the first action gets 1 and not 0.
    const QKeySequence shortcut(QString::number(actions_.size() + 1));
    action->setShortcut(shortcut);
    action->setToolTip(toolTip + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText)
                       + QStringLiteral(")"));
    actions_.append(action);
    action->setCheckable(true);
    // The key is added to a copy, so that the tab's own help stays without it.
    QString actionHelp = help;
    TipWindow::addShortcutToHelp(actionHelp, shortcut);
    action->setWhatsThis(actionHelp);
    group_->addAction(action);
    connect(action, &QAction::triggered, this, &ImageView::switchTab);
    addAction(action); // its shortcut works wherever the view is
    emit addTabAction(action);
    // The first tab becomes current while the tab bar is filled; the view starts on it
    // until ensureViewTab in the constructor chooses Workspace.
    if (index == tabBar_->currentIndex())
        currentTabChanged(index);
    return action;
}

void ImageView::currentTabChanged(int index)
{
    // The tab bar makes its first tab current inside addTab, when entries_ has one item and
    // actions_ has none. Index 0 is therefore turned away on that signal, and addViewTab calls
    // again once the action exists.
    if (index < 0 || index >= entries_.size() || index >= actions_.size())
        return;
    emit switchToTab(entries_[index].page);
    // setChecked emits toggled but not triggered, so this does not lead back into switchTab.
    actions_[index]->setChecked(true);
    emit viewTabChanged(currentViewTab());
}

void ImageView::switchTab()
{
    // sender() is the action that was triggered; a direct call with no sender finds index -1 and
    // changes nothing.
    const int index = int(actions_.indexOf(qobject_cast<QAction*>(sender())));
    if (index >= 0)
        tabBar_->setCurrentIndex(index);
}

void ImageView::fitImageOnScreenSlot() { workspace_->fitImageOnScreen(); }
void ImageView::minCheckedMoveImageViewportToSlot(ImageRectF rect) { workspace_->minCheckedMoveViewportTo(rect); }
void ImageView::moveImageViewportToSlot(ImageRectF rect) { workspace_->moveViewportTo(rect); }
void ImageView::panImageViewportSlot(QPoint delta) { workspace_->panViewport(delta); }
void ImageView::centreViewportOnSlot(QPoint point) { workspace_->centreViewportOn(point); }
// The two factors are reciprocal, 1.25 * 0.8 = 1, so a step in and a step out cancel unless a zoom
// limit cuts in.
void ImageView::zoomInSlot() { workspace_->zoom(false, 1.25); }
void ImageView::zoomOutSlot() { workspace_->zoom(false, 0.8); }
void ImageView::zoomToSlot(qreal zoom) { workspace_->zoom(true, zoom); }
void ImageView::zoomTo100PercentSlot() { workspace_->zoom(true, 1.0); }
