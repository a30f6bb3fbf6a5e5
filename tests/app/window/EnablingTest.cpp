// Which actions the mask classes present, the image and the active Patch enable.

#include "WindowFixture.h"

#include "model/KwRegion.h"

#include <QMenu>
#include <QSettings>

namespace {

using Id = TsMainWindow::ActionId;

// Bit values, so a row can OR several classes together. The test adds bit 1 before filling the
// mask: K | B reaches putStatus as 11, and a row of 0 as 1, which must enable nothing by itself.
constexpr int K = 2, D = 4, B = 8;

// One document state and the enabled state expected of each action in it. The expectations hold
// with and without an analysis; only the cut-out action, checked apart from the table, depends on
// that.
struct Row {
    int statuses;
    bool patch; // the document holds a Patch
    // clean stands for both Clean All and Clean Last Selection, and cleanBlend is compared with
    // CleanComplexAction.
    bool clean, cleanKeep, cleanDelete, cleanBlend, autoFill, revertMask, revertAll, saveAndApply;
};

// clang-format off
const Row kRows[] = {
    // statuses patch  clean  keep   delete blend  autoF  revert revAll apply
    {0,         false, false, false, false, false, false, false, false, false},
    {K,         false, true,  true,  false, false, true,  true,  true,  true},
    {D,         false, true,  false, true,  false, true,  true,  true,  true},
    {B,         false, true,  false, false, true,  false, true,  true,  false},
    {K | D,     false, true,  true,  true,  false, false, true,  true,  true},
    {K | B,     false, true,  true,  false, true,  true,  true,  true,  true},
    {D | B,     false, true,  false, true,  true,  true,  true,  true,  true},
    {K | D | B, false, true,  true,  true,  true,  false, true,  true,  true},
    {0,         true,  false, false, false, false, false, false, true,  false},
};
// clang-format on

TEST_F(WindowTest, MaskClassesDecideTheEditingActions)
{
    // Mode 3 has "&Save and Apply".
    makeWindow(TsApp::XmlControlFile);
    // The image is opened once and every row reuses it, so a row has to leave nothing behind that
    // the next one would see.
    openImage();
    // The pass without an analysis has to come first, because nothing in the loop takes the
    // analysis back.
    for (bool analysed : {false, true})
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "statuses " << row.statuses << (row.patch ? " with a Patch" : "")
                                        << (analysed ? ", analysed" : ""));
        if (analysed)
            markAnalysed();
        // Only the last row has a Patch. It shows that a Patch without any mask class enables
        // Revert All and no other action in the table.
        KwRegion* patch = row.patch ? new KwRegion(&model()) : nullptr;
        if (patch)
            model().addRegion(patch);
        // Through the overlay's own scan and signal.
        putStatus(std::uint8_t(row.statuses | 1), 1);
        // Calling the slot directly makes the window decide again even where the mask stays the
        // same, as between the last row of the first pass and the first row of the second, both
        // with status 0.
        window->statusesPresentChangedSlot(model().statusesPresent());
        auto on = [this](Id id) { return window->action(id)->isEnabled(); };
        EXPECT_EQ(on(TsMainWindow::CleanAllAction), row.clean);
        EXPECT_EQ(on(TsMainWindow::CleanLastSelectionAction), row.clean);
        EXPECT_EQ(on(TsMainWindow::CleanKeepAction), row.cleanKeep);
        EXPECT_EQ(on(TsMainWindow::CleanDeleteAction), row.cleanDelete);
        EXPECT_EQ(on(TsMainWindow::CleanComplexAction), row.cleanBlend);
        // Auto fill needs exactly one of Keep and Delete: K and K | B enable it, K | D and B alone
        // do not. Blend makes no difference.
        EXPECT_EQ(on(TsMainWindow::AutoFillImageAction), row.autoFill);
        EXPECT_EQ(on(TsMainWindow::RevertMaskAction), row.revertMask);
        EXPECT_EQ(on(TsMainWindow::RevertAllAction), row.revertAll);
        // Keep or Delete is enough here, with or without an analysis; Blend alone is not.
        EXPECT_EQ(on(TsMainWindow::SaveAndApplyAction), row.saveAndApply);
        // The cut-out needs an analysis and Keep or Delete.
        EXPECT_EQ(on(TsMainWindow::GenerateMaskAction), analysed && (row.statuses & (K | D)));
        // Without this the Patch would still be there when the second pass starts over at the
        // first row, and Revert All would be enabled where the table says it is not.
        if (patch)
            model().deleteRegion(patch);
        // Engine work started by this row has to end before the next row changes the mask.
        ASSERT_TRUE(waitForIdle(thread()));
    }
}

TEST_F(WindowTest, ImageActionsFollowTheImage)
{
    makeWindow();
    const Id withImage[] = {TsMainWindow::CloseAction, TsMainWindow::SaveAction, TsMainWindow::SaveAsAction,
        TsMainWindow::AutoFillKeepAction, TsMainWindow::AutoFillDeleteAction, TsMainWindow::ShowEdgesAction,
        TsMainWindow::FitOnScreenAction, TsMainWindow::ActualPixelsAction, TsMainWindow::SaveProjectAction,
        TsMainWindow::SaveProjectAsAction};
    // Run before the image is opened, with it, and after it is closed, so the last run shows that
    // closing takes back everything opening enabled.
    auto check = [&](bool image) {
        SCOPED_TRACE(image ? "with an image" : "without an image");
        for (Id id : withImage)
            EXPECT_EQ(window->action(id)->isEnabled(), image) << window->action(id)->text().toStdString();
        // Show Edges is also switched on by an image and off again without one, not just enabled.
        EXPECT_EQ(window->action(TsMainWindow::ShowEdgesAction)->isChecked(), image);
        EXPECT_TRUE(window->action(TsMainWindow::OpenAction)->isEnabled());
        EXPECT_TRUE(window->action(TsMainWindow::LoadProjectAction)->isEnabled());
        // No project file is known yet.
        EXPECT_FALSE(window->action(TsMainWindow::RevertProjectAction)->isEnabled());
        // Opening an image must not count as a step that can be undone.
        EXPECT_FALSE(window->action(TsMainWindow::UndoAction)->isEnabled());
        EXPECT_FALSE(window->action(TsMainWindow::RedoAction)->isEnabled());
    };
    check(false);
    openImage();
    check(true);
    model().closeImage();
    ASSERT_TRUE(waitForIdle(thread()));
    check(false);
}

TEST_F(WindowTest, RedoMayRunWhileACommandRunsUndoMayNot)
{
    makeWindow();
    openImage();
    // Two steps to undo and one to redo, handed straight to the slot, so both actions have a count
    // that allows them before the command starts.
    window->svUndoStackChangedSlot(2, 1);
    EXPECT_TRUE(window->action(TsMainWindow::UndoAction)->isEnabled());
    // The hold has to be in place before the trigger; otherwise the undo could finish before the
    // checks see it running.
    fake.hold("SvUndo");
    window->action(TsMainWindow::UndoAction)->trigger();
    ASSERT_TRUE(fake.waitUntilHeld());
    EXPECT_FALSE(window->action(TsMainWindow::UndoAction)->isEnabled());
    EXPECT_TRUE(window->action(TsMainWindow::RedoAction)->isEnabled());
    // All bits set leaves a count as it was.
    window->svUndoStackChangedSlot(std::uint32_t(-1), 0);
    // The redo count is now 0, so Redo goes off although a running command alone would not disable
    // it.
    EXPECT_FALSE(window->action(TsMainWindow::RedoAction)->isEnabled());
    // The engine thread cannot become idle while SvUndo is held.
    fake.release();
    ASSERT_TRUE(waitForIdle(thread()));
}

// Two pairs of actions share the same keys. Qt treats a shortcut held by two enabled actions as
// ambiguous and triggers neither, so the keys must move from one pair to the other.
TEST_F(WindowTest, PatchAutoFillTakesTheKeysWhileAPatchIsActive)
{
    makeWindow();
    openImage();
    QAction* imageKeep = window->action(TsMainWindow::AutoFillKeepAction);
    QAction* imageDelete = window->action(TsMainWindow::AutoFillDeleteAction);
    QAction* patchKeep = model().action(KwModel::AutoFillKeepAction);
    QAction* patchDelete = model().action(KwModel::AutoFillDeleteAction);
    const QKeySequence keep("Ctrl+Shift+K"), del("Ctrl+Shift+D");
    EXPECT_EQ(imageKeep->shortcut(), keep);
    EXPECT_EQ(imageDelete->shortcut(), del);
    EXPECT_TRUE(patchKeep->shortcut().isEmpty());

    auto* patch = new KwRegion(&model());
    model().addRegion(patch);
    model().setActiveRegion(patch, KwModel::Permanent);
    EXPECT_EQ(patchKeep->shortcut(), keep);
    EXPECT_EQ(patchDelete->shortcut(), del);
    EXPECT_TRUE(imageKeep->shortcut().isEmpty());
    EXPECT_TRUE(imageDelete->shortcut().isEmpty());

    // With no active Patch the keys go back to the image actions.
    model().setActiveRegion(nullptr, KwModel::Permanent);
    EXPECT_EQ(imageKeep->shortcut(), keep);
    EXPECT_TRUE(patchDelete->shortcut().isEmpty());
}

TEST_F(WindowTest, RecentMenusFollowTheirListsAndLoadThroughTheEventLoop)
{
    makeWindow();
    QMenu* recent = window->recentFilesMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->isEnabled());
    // The first entry must be a real image because it is loaded below; the second is only listed.
    const QString file = QDir::temp().filePath("recent.png");
    ASSERT_TRUE(rampImage(24, 16).save(file));
    window->recentFilesChanged({file, "/elsewhere/b.png"});
    EXPECT_TRUE(recent->isEnabled());
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions().at(0)->text(), file);

    // The load starts only after the menu has closed.
    recent->actions().at(0)->trigger();
    // Still no image right after the trigger: the load was only queued, and the wait below lets it
    // run.
    EXPECT_EQ(model().sourceImage(), nullptr);
    ASSERT_TRUE(waitUntil([this] { return model().sourceImage() != nullptr; }));
    EXPECT_EQ(model().sourceImage()->displayImage().size(), QSize(24, 16));
    ASSERT_TRUE(waitForIdle(thread()));

    window->recentFilesChanged({});
    EXPECT_FALSE(recent->isEnabled());
    EXPECT_TRUE(recent->actions().isEmpty());
}

// Stored lists grown by hand (100,000 entries stalled the start-up for minutes, each a menu
// action, and an addition shortened them by one) are cut to five when read; an entry no
// path could be (10 MB) is dropped.
TEST_F(WindowTest, LongStoredRecentListsAreCutWhenRead)
{
    const QString file = QDir::temp().filePath("recent-long.png");
    ASSERT_TRUE(rampImage(24, 16).save(file));
    // The oversized entry comes first, so it would show up at the top of the menu if it were
    // merely counted and not dropped.
    QStringList stored{QString(10'000'000, QChar('x'))};
    for (int i = 0; i < 2000; ++i)
        stored << QString("/elsewhere/%1.png").arg(i);
    // Written before the window exists, because the stored lists are read while it is being made.
    for (const char* key : {"FileHandling/RecentFiles", "FileHandling/RecentProjects"})
        QSettings().setValue(key, stored);
    makeWindow();
    // Index 0 is the oversized entry, so the five expected are 0.png to 4.png.
    const QStringList firstFive = stored.mid(1, 5);
    for (QMenu* menu : {window->recentFilesMenu(), window->recentProjectsMenu()}) {
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 5); // a failure would print every entry
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(menu->actions().at(i)->text(), firstFive.at(i));
    }
    EXPECT_EQ(window->fileHandler()->recentProjectList(), firstFive);

    ASSERT_TRUE(window->fileHandler()->loadImage(file));
    ASSERT_TRUE(waitForIdle(thread()));
    // The opened image goes to the front under its canonical path, 0.png to 3.png move down, and
    // 4.png falls off, which keeps the list at five.
    const QStringList now = QStringList{QFileInfo(file).canonicalFilePath()} + stored.mid(1, 4);
    EXPECT_EQ(window->fileHandler()->recentFileList(), now);
    EXPECT_EQ(window->recentFilesMenu()->actions().size(), 5);
    EXPECT_EQ(QSettings().value("FileHandling/RecentFiles").toStringList(), now);
    // The settings outlive the window, so later tests would otherwise start with these lists.
    for (const char* key : {"FileHandling/RecentFiles", "FileHandling/RecentProjects"})
        QSettings().remove(key);
}

TEST_F(WindowTest, TitleNamesTheImageAndFollowsTheResolution)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), "Tessaro 3");
    auto* image = new TsSourceImage(rampImage(64, 48));
    ASSERT_TRUE(window->fileHandler()->setSourceImage(image));
    ASSERT_TRUE(waitForIdle(thread()));
    // The image is built from pixels, so its name is asked of it; the title shows only the part
    // after the folder.
    const QString name = QFileInfo(image->fileName()).fileName();
    EXPECT_EQ(window->windowTitle(), QString("Tessaro 3: %1 (64 x 48) @ 1:1").arg(name));
    // Resolution 2 changes the scale to 1:2, while the size in the title stays that of the full
    // image, 64 x 48.
    model().changeResolution(2);
    ASSERT_TRUE(waitForIdle(thread()));
    EXPECT_EQ(window->windowTitle(), QString("Tessaro 3: %1 (64 x 48) @ 1:2").arg(name));
}

} // namespace
