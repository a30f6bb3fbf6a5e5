// The main window's Image menu and the mask: cleaning, auto-fill, the cut-out, reverting the
// mask (File menu), their enabling by the mask classes present, and the workspace resolution.

#include "shell/TsMainWindowActionRow.h"

#include "model/KwRegion.h"
#include "model/SegmentationStuff.h"
#include "engine/SvCmdInTurn.h"
#include "model/SvCmdSelect.h"
#include "shell/MainWindowHelp.h"
#include "shell/ViewOptions.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

namespace {

// The mask classes of the overlay's status bits.
constexpr int kKeepBit = 2;
constexpr int kDeleteBit = 4;
constexpr int kBlendBit = 8;
// 2 | 4 | 8 = 14. Status bits outside these three are ignored wherever this file asks whether the
// image has marks.
constexpr int kMaskBits = kKeepBit | kDeleteBit | kBlendBit;

} // namespace

void TsMainWindow::createImageActions()
{
    using Row = TsMainWindowActionRow;
    // The rows have two kinds of receiver: most handlers are the window's own slots, while the
    // auto-fill rows name slots of KwModel. The help lambdas call tr() when they are run, not when
    // this static table is built.
    static const Row rows[] = {
        {.id = CleanAllAction, .text = QT_TR_NOOP("&Clean All"), .icon = ":images/tool_filter_clean_all.png",
            .help = mainwindowhelp::cleanAll, .handler = &TsMainWindow::cleanAllSlot},
        {.id = CleanKeepAction, .text = QT_TR_NOOP("Clean All &Keep"), .icon = ":images/tool_filter_clean_keep.png",
            .help = [] { return mainwindowhelp::cleanClass(tr("Keep")); }, .handler = &TsMainWindow::cleanKeepSlot},
        {.id = CleanDeleteAction, .text = QT_TR_NOOP("Clean All &Delete"),
            .icon = ":images/tool_filter_clean_delete.png",
            .help = [] { return mainwindowhelp::cleanClass(tr("Delete")); }, .handler = &TsMainWindow::cleanDeleteSlot},
        {.id = CleanComplexAction, .text = QT_TR_NOOP("Clean All &Blend"),
            .icon = ":images/tool_filter_clean_complex.png",
            .help = [] { return mainwindowhelp::cleanClass(tr("Blend")); }, .handler = &TsMainWindow::cleanComplexSlot},
        {.id = CleanLastSelectionAction, .text = QT_TR_NOOP("Clean &Last Selection"),
            .icon = ":images/tool_filter_clean_last.png", .help = mainwindowhelp::cleanLastSelection,
            .handler = &TsMainWindow::cleanLastSelectionSlot},
        {.id = AutoFillImageAction, .text = QT_TR_NOOP("&Auto-Fill Image"), .keys = QT_TR_NOOP("Ctrl+F"),
            .help = mainwindowhelp::autoFillImage, .handler = &KwModel::autoFillImageSlot},
        // Their shortcuts move with the active Patch (activeRegionChangedSlot).
        {.id = AutoFillKeepAction, .text = QT_TR_NOOP("Auto-Fill with &Keep"),
            .help = [] { return mainwindowhelp::autoFillWith(tr("Keep")); },
            .handler = &KwModel::autoFillImageWithKeepSlot},
        {.id = AutoFillDeleteAction, .text = QT_TR_NOOP("Auto-Fill with &Delete"),
            .help = [] { return mainwindowhelp::autoFillWith(tr("Delete")); },
            .handler = &KwModel::autoFillImageWithDeleteSlot},
        {.id = GenerateMaskAction, .text = QT_TR_NOOP("Create Cu&t-Out"), .keys = QT_TR_NOOP("Ctrl+U"),
            .tip = QT_TR_NOOP("Create Cut-out"), .icon = ":images/tool_cmd_mask.png",
            .help = mainwindowhelp::createCutout, .handler = &TsMainWindow::generateMaskSlot},
        {.id = RevertMaskAction, .text = QT_TR_NOOP("&Revert Mask"), .handler = &TsMainWindow::revertSlot},
        {.id = RevertAllAction, .text = QT_TR_NOOP("Re&vert All"), .handler = &TsMainWindow::revertAllSlot},
    };
    makeActions(rows);
}

// Revert Mask and Revert All are made together with these actions but are not placed in this menu.
void TsMainWindow::createImageMenu()
{
    QMenu* image = menus_[ImageMenu];
    addExisting(image, {CleanAllAction, CleanKeepAction, CleanDeleteAction, CleanComplexAction, CleanLastSelectionAction});
    image->addSeparator();
    addExisting(image, {AutoFillImageAction, AutoFillKeepAction, AutoFillDeleteAction});
    image->addSeparator();
    addExisting(image, {GenerateMaskAction});
    image->addSeparator();
    // The view options and their combo box must exist by now, or the sub-menu is left out.
    createResolutionMenu(image);
}

// ---- Commands ------------------------------------------------------------------------------

void TsMainWindow::cleanAllSlot() { KwModel::instance()->clean(kMaskBits); }
// clean() takes a set of class bits, so each of these slots passes one bit, where Clean All passes
// all three.
void TsMainWindow::cleanKeepSlot() { KwModel::instance()->clean(kKeepBit); }
void TsMainWindow::cleanDeleteSlot() { KwModel::instance()->clean(kDeleteBit); }
void TsMainWindow::cleanComplexSlot() { KwModel::instance()->clean(kBlendBit); }
// The model's cleanAll() serves the Last Selection entry; the Clean All entry goes through clean()
// with kMaskBits instead.
void TsMainWindow::cleanLastSelectionSlot() { KwModel::instance()->cleanAll(); }

void TsMainWindow::generateMaskSlot()
{
    KwModel::instance()->generateMaskSlot();
}

void TsMainWindow::revertSlot()
{
    // Disabled at once, without waiting for the command below; statusesPresentChangedSlot decides
    // afresh at its next call.
    setEnabledIfExists(RevertMaskAction, false);
    ensureViewTab(KwModel::WorkspaceTab, KwModel::WorkspaceTab);
    KwModel* model = KwModel::instance();
    // Every Keep, Delete and Blend pixel of the whole image becomes unassigned.
    submitCommand(new SvCmdSelect(model, static_cast<KwRegion*>(nullptr), kMaskBits, 1));
    // A cut-out still waiting or running writes the working image: the photo goes back
    // after it, not under it.
    SvCmdInTurn::runInTurn(model, tr("Reverting..."), [model] { model->revertWorkingImage(); });
    if (QAction* edges = actions_[ShowEdgesAction])
        edges->setChecked(true);
}

// Takes away what a mask revert leaves behind (the preview, the region sessions, the arrow
// targets), then leaves the marks and the photo to revertSlot.
void TsMainWindow::revertAllSlot()
{
    setEnabledIfExists(RevertAllAction, false);
    KwModel* model = KwModel::instance();
    model->clearPreviewRect();
    model->endRegionSessions();
    model->deleteAllArrowTargets();
    revertSlot();
}

// ---- Enabling by the mask ----------------------------------------------------------------

void TsMainWindow::statusesPresentChangedSlot(int statuses)
{
    // A non-zero result becomes true: statuses 6 gives Keep and Delete but no Blend.
    const bool k = statuses & kKeepBit;
    const bool d = statuses & kDeleteBit;
    const bool b = statuses & kBlendBit;
    const bool any = k || d || b;
    setEnabledIfExists(CleanAllAction, any);
    setEnabledIfExists(CleanLastSelectionAction, any);
    setEnabledIfExists(CleanKeepAction, k);
    setEnabledIfExists(CleanDeleteAction, d);
    setEnabledIfExists(CleanComplexAction, b);
    // Needs exactly one of Keep and Delete: 2 or 4 enables it, 6 (both) and 0 (neither) disable
    // it. Blend makes no difference, so 10 counts as Keep alone.
    setEnabledIfExists(AutoFillImageAction, k != d);
    // This reads the statuses from the model and not from the argument, so the model must already
    // hold the new value when this slot runs.
    updateGenerateMaskEnablednessSlot();
    // The view tab is read only at this moment; a change of tab does not update the action until
    // this slot runs again.
    setEnabledIfExists(RevertMaskAction, any && currentViewTab() != 0);
    // Arrow targets alone are enough, because revertAllSlot deletes them as well as the marks.
    setEnabledIfExists(RevertAllAction, any || !KwModel::instance()->arrowTargets().isEmpty());
    // Blend alone is not enough: statuses 8 leaves it disabled, as it does Create Cut-out.
    setEnabledIfExists(SaveAndApplyAction, k || d);
}

void TsMainWindow::updateGenerateMaskEnablednessSlot()
{
    KwModel* model = KwModel::instance();
    const SegmentationStuff* smeg = model->segmentation();
    // An analysis still pending counts too, so a cut-out can be asked for before the segmentation
    // is there. Without a segmentation object the answer is no.
    const bool analysed = smeg && (smeg->hasSegmentation() || smeg->pendingAnalysis());
    const int present = model->statusesPresent();
    // The mask here is 2 | 4 = 6: present 8 (Blend only) gives 0 and disables the action, present
    // 12 gives 4 and enables it.
    setEnabledIfExists(GenerateMaskAction, analysed && (present & (kKeepBit | kDeleteBit)));
}

// The discard question asks only when marks or arrow targets would be lost.
bool TsMainWindow::nothingToLose() const
{
    const KwModel* model = KwModel::instance();
    // These are the same two things that enable Revert All, so a new kind of user work has to be
    // added in both places.
    return (model->statusesPresent() & kMaskBits) == 0 && model->arrowTargets().isEmpty();
}

// ---- Workspace resolution ----------------------------------------------------------------

// The "Workspace Resolution" sub-menu mirrors the view options' combo box, entry by entry.
void TsMainWindow::createResolutionMenu(QMenu* image)
{
    QComboBox* box = viewOptions_ ? viewOptions_->resolutionBox() : nullptr;
    if (!box)
        return;
    QMenu* menu = image->addMenu(tr("Workspace Resolution"));
    // The tips go on the menu and also on its action, which is the entry the Image menu shows.
    // QMenu and QAction share only QObject as a base, hence the setting by property name.
    for (QObject* o : {static_cast<QObject*>(menu), static_cast<QObject*>(menu->menuAction())}) {
        o->setProperty("toolTip", box->toolTip());
        o->setProperty("whatsThis", box->whatsThis());
    }
    resolutionGroup_ = new QActionGroup(menu);
    resolutionGroup_->setExclusive(true);
    // Action i stands for combo entry i, and syncResolutionMenuSlot relies on that. Texts, tips
    // and the enabled state are copied once; afterwards only the current index is followed.
    for (int i = 0; i < box->count(); ++i) {
        QAction* a = menu->addAction(box->itemText(i));
        a->setCheckable(true);
        a->setEnabled(box->isEnabled());
        a->setToolTip(box->toolTip());
        a->setWhatsThis(box->whatsThis());
        resolutionGroup_->addAction(a);
    }
    syncResolutionMenuSlot(box->currentIndex());
    // The two connections cannot chase each other: triggered comes from activating an entry, and
    // the setChecked in syncResolutionMenuSlot does not emit it.
    connect(resolutionGroup_, &QActionGroup::triggered, this, &TsMainWindow::syncResolutionComboSlot);
    connect(box, &QComboBox::currentIndexChanged, this, &TsMainWindow::syncResolutionMenuSlot);
}

void TsMainWindow::syncResolutionMenuSlot(int index)
{
    // The group is missing when createResolutionMenu found no combo box.
    if (!resolutionGroup_)
        return;
    const QList<QAction*> list = resolutionGroup_->actions();
    // A combo box with no current entry reports -1; the check mark then stays where it was.
    if (index >= 0 && index < list.size())
        list.at(index)->setChecked(true);
}

// The entry is looked up by its text, not its position: of two equal texts the first is chosen,
// and a text no longer in the box gives -1, which clears the box's selection.
void TsMainWindow::syncResolutionComboSlot(QAction* action)
{
    // The combo box reports the change itself, which checks the action again.
    if (QComboBox* box = viewOptions_ ? viewOptions_->resolutionBox() : nullptr)
        box->setCurrentIndex(box->findText(action->text(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}
