// The main window's Patch menu: the three Patch tools and the document's Patch actions, the
// Patch Properties window for a new Patch, and the auto-fill keys the active Patch takes over.

#include "shell/TsMainWindow.h"

#include "canvas/RegionBrushTool.h"
#include "canvas/RegionPolyTool.h"
#include "canvas/RegionRectTool.h"
#include "colour/ColourWorkspace.h"
#include "shell/RegionalProperties.h"

#include <QAction>
#include <QMenu>

void TsMainWindow::createPatchTools()
{
    QMenu* patchMenu = menus_[PatchMenu];
    for (KwTool* patchTool : std::initializer_list<KwTool*>{
             new RegionRectTool(patchMenu), new RegionPolyTool(patchMenu), new RegionBrushTool(patchMenu)}) {
        connect(patchTool, &KwTool::userCreatedRegion, this, &TsMainWindow::regionCreatedSlot);
        if (colourWorkspace_)
            connect(patchTool, &KwTool::userCreatedRegion, colourWorkspace_, &KwSubWindow::userShow);
        tools_.push_back(patchTool);
    }
    KwModel* model = KwModel::instance();
    patchMenu->addSeparator();
    for (auto which : {KwModel::DeletePatchAction, KwModel::EraseMaskAction, KwModel::ProtectPatchAction,
             KwModel::AutoFillKeepAction, KwModel::AutoFillDeleteAction, KwModel::PreviewPatchAction})
        if (QAction* a = model->action(which))
            patchMenu->addAction(a);
    if (QAction* a = model->action(KwModel::DeleteForcedEdgeAction))
        addAction(a);
}

void TsMainWindow::regionCreatedSlot()
{
    if (patchProperties_)
        patchProperties_->userShow();
    installTool(arrowTool_);
}

void TsMainWindow::activeRegionChangedSlot(KwRegion* region, KwModel::Permanence)
{
    KwModel* model = KwModel::instance();
    QAction* patchKeep = model->action(KwModel::AutoFillKeepAction);
    QAction* patchDelete = model->action(KwModel::AutoFillDeleteAction);
    const QKeySequence keep(tr("Ctrl+Shift+K"));
    const QKeySequence del(tr("Ctrl+Shift+D"));
    // One owner per key at a time, or the window's shortcut map reports the key ambiguous.
    QAction* keepOwner = region ? patchKeep : actions_[AutoFillKeepAction];
    QAction* keepOther = region ? actions_[AutoFillKeepAction] : patchKeep;
    QAction* deleteOwner = region ? patchDelete : actions_[AutoFillDeleteAction];
    QAction* deleteOther = region ? actions_[AutoFillDeleteAction] : patchDelete;
    for (QAction* a : {keepOther, deleteOther})
        if (a)
            a->setShortcut(QKeySequence());
    if (keepOwner)
        keepOwner->setShortcut(keep);
    if (deleteOwner)
        deleteOwner->setShortcut(del);
}
