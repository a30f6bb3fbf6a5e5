// The menus in the two kinds of run, the action tips, and where later tab actions go.

#include "WindowFixture.h"

#include "canvas/ArrowTool.h"
#include "canvas/CleanTool.h"
#include "canvas/ForcedEdgeTool.h"
#include "canvas/TestRenderTool.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "shell/KwAction.h"

#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace {

/// The entries of a menu as texts; "-" for a separator, "[sub]" prefix for a sub-menu.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    // The separator test comes first, since a separator would otherwise be listed by its own text.
    // A sub-menu gives one entry and its items are not walked. The texts keep their ampersands, so
    // a moved mnemonic fails a comparison just as a changed word does.
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? QStringLiteral("[sub]") + a->text() : a->text());
    return texts;
}

QStringList menuBarTitles(QMainWindow* window)
{
    QStringList titles;
    for (const QAction* a : window->menuBar()->actions())
        titles << a->text();
    return titles;
}

// One row of the parameterised test: the run mode handed to makeWindow and the File menu expected
// in it. The other menus are written out in the test body, so they have to be the same in both
// modes.
struct ModeCase {
    int runMode;
    QStringList file;
};

class MenusByMode : public WindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MenusByMode, FileMenuAndMenuBar)
{
    makeWindow(GetParam().runMode);
    // Whole lists are compared, so a title that is missing, added or moved fails, not only a
    // misspelt one.
    EXPECT_EQ(menuBarTitles(window),
        (QStringList{"&File", "&Edit", "&Image", "&Brush", "&Patch", "&View", "&Window", "&Help"}));
    EXPECT_EQ(entries(window->menu(TsMainWindow::FileMenu)), GetParam().file);
    EXPECT_EQ(entries(window->menu(TsMainWindow::EditMenu)),
        (QStringList{"&Undo", "&Redo", "&Cancel", "-", "&Workspace Settings..."}));
    EXPECT_EQ(entries(window->menu(TsMainWindow::HelpMenu)),
        (QStringList{"Tessaro 3 &Help", "&Tutorials", "BrennickTech Home Page", "&Latest Tessaro 3 News", "-",
            "&Check for Updates", "-", "&About Tessaro 3..."}));
    // The twelve brushes, Keep Delete Blend Erase in each reach.
    const QStringList brushes = entries(window->menu(TsMainWindow::BrushMenu));
    // Stops the test here on a wrong count, because first() and last() below must not be called on
    // an empty list.
    ASSERT_EQ(brushes.size(), 12);
    EXPECT_TRUE(brushes.first().contains("Keep")) << brushes.first().toStdString();
    EXPECT_TRUE(brushes.last().contains("Erase")) << brushes.last().toStdString();
}

// The interactive run has 17 entries, the control-file run 12: there "&Save and Apply" stands in
// place of open, close, save and save as, and the recent files are gone while the recent projects
// stay. A further run mode is covered by adding a row here.
INSTANTIATE_TEST_SUITE_P(RunModes, MenusByMode,
    ::testing::Values(ModeCase{TsApp::Interactive,
                          {"&Open...", "&Close", "&Save", "Save &As...", "-", "&Revert Mask", "Re&vert All", "-",
                              "&Load Project...", "Save &Project", "Sa&ve Project As...", "Rever&t Project", "-",
                              "[sub]Recent &Files", "[sub]Recent Pro&jects", "-", "E&xit Tessaro 3"}},
        ModeCase{TsApp::XmlControlFile,
            {"&Save and Apply", "&Revert Mask", "Re&vert All", "-", "&Load Project...", "Save &Project",
                "Sa&ve Project As...", "Rever&t Project", "-", "[sub]Recent Pro&jects", "-", "E&xit Tessaro 3"}}));

TEST_F(WindowTest, ImageAndWindowMenusInTheirOrder)
{
    makeWindow();
    // The tool entries take their wording from the tools themselves, so for them this list fixes
    // only the place in the menu.
    EXPECT_EQ(entries(window->menu(TsMainWindow::ImageMenu)),
        (QStringList{"&Clean All", "Clean All &Keep", "Clean All &Delete", "Clean All &Blend", "Clean &Last Selection",
            "-", "&Auto-Fill Image", "Auto-Fill with &Keep", "Auto-Fill with &Delete", "-", "Create Cu&t-Out", "-",
            "[sub]Workspace Resolution", toolText<TestRenderTool>(window), "-", toolText<ArrowTool>(window),
            toolText<CleanTool>(window), toolText<ForcedEdgeTool>(window),
            toolText<ColourWorkspaceSelectTool>(window)}));
    EXPECT_EQ(entries(window->menu(TsMainWindow::WindowMenu)),
        (QStringList{"Tip", "Navigator", "Edge Finding", "Edge Blending", "-", "Options", "Color Workspace",
            "Patch Properties", "Tools"}));
}

TEST_F(WindowTest, ActionTipsCarryTheirShortcut)
{
    makeWindow();
    // The tips are compared whole: they carry no mnemonic and no trailing dots, and their wording
    // can differ from the menu's, as "Cut-out" here and "Cut-Out" there.
    EXPECT_EQ(window->action(TsMainWindow::GenerateMaskAction)->toolTip(), "Create Cut-out (Ctrl+U)");
    EXPECT_EQ(window->action(TsMainWindow::OpenAction)->toolTip(), "Open (Ctrl+O)");
    EXPECT_EQ(window->action(TsMainWindow::CancelAction)->toolTip(), "Cancel (Ctrl+X)");
    // The help texts end with the help page's link where one belongs.
    EXPECT_TRUE(window->action(TsMainWindow::CleanKeepAction)->whatsThis().contains("<b>Clean All Keep</b>"));
    EXPECT_TRUE(window->action(TsMainWindow::CleanKeepAction)->whatsThis().contains("Menus.htm"));
    EXPECT_FALSE(window->action(TsMainWindow::UndoAction)->whatsThis().contains("Learn More"));
}

TEST_F(WindowTest, LaterTabActionGoesBeforeTheSeparatorAfterTheTabs)
{
    makeWindow();
    QMenu* view = window->menu(TsMainWindow::ViewMenu);
    // The window is the parent and deletes the action, so the test must not.
    auto* tab = new QAction("Extra Tab", window);
    window->addTabAction(tab);
    const QStringList texts = entries(view);
    // The three tabs fill places 0 to 2, so the new one belongs at 3 and pushes the separator to
    // 4. Had it been appended to the menu's end, place 3 would still hold the separator.
    EXPECT_EQ(texts.mid(0, 6),
        (QStringList{"&Source", "&Workspace", "&Cut-out", "Extra Tab", "-", "Show Object &Edges"}));
}

} // namespace

namespace {

// The news action starts from the application's flag and follows the news page's status;
// without a news page there is none.
TEST_F(WindowTest, NewsActionFollowsTheNewsStatus)
{
    makeWindow();
    QAction* news = window->action(TsMainWindow::NewsAction);
    ASSERT_NE(news, nullptr);
    // Compared with the application's flag, not with a fixed value, as no signal has been sent
    // yet.
    EXPECT_EQ(news->isEnabled(), app->newsAvailable());
    // Emitting the signal by hand stands for a change of the page's status. With three values the
    // action is seen going both off and on again, whatever state it started in.
    for (const bool available : {true, false, true}) {
        emit app->newsAvailability(available);
        EXPECT_EQ(news->isEnabled(), available);
    }
    EXPECT_TRUE(window->action(TsMainWindow::CheckForUpdatesAction)->isEnabled());
    closeForGood();

    // Written after the first window is closed and before the second is built, which has to come
    // up under the changed setting. The key is removed at the end so that it does not reach later
    // tests.
    QSettings().setValue("NewsPage", QString());
    makeWindow();
    // The action is missing altogether, not merely disabled, so code that asks for it has to be
    // ready for null.
    EXPECT_EQ(window->action(TsMainWindow::NewsAction), nullptr);
    EXPECT_FALSE(entries(window->menu(TsMainWindow::HelpMenu)).join(' ').contains("News"));
    QSettings().remove("NewsPage");
}

} // namespace
