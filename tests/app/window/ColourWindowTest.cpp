// The colour workspace in the main window: its toggle follows the view tab, and the sampler's
// key makes it current and shows the window.
#include "WindowFixture.h"

#include "canvas/ImageView.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"

#include <QAction>

TEST_F(WindowTest, ColourWorkspaceOnlyInTheWorkspaceTabAndShownBySampler)
{
    makeWindow();
    openImage();
    ColourWorkspace* workspace = window->colourWorkspace();
    ASSERT_NE(workspace, nullptr);
    auto* view = window->findChild<ImageView*>();
    ASSERT_NE(view, nullptr);
    const struct {
        ImageView::ViewTab tab;
        bool enabled;
    } cases[] = {{ImageView::Source, false}, {ImageView::Cutout, false}, {ImageView::Workspace, true}};
    for (const auto& c : cases) {
        view->ensureViewTab(c.tab, c.tab);
        ASSERT_EQ(window->currentViewTab(), c.tab);
        EXPECT_EQ(workspace->toggleAction()->isEnabled(), c.enabled) << c.tab;
    }

    ColourWorkspaceSelectTool* sampler = workspace->selectTool();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->action()->shortcut(), QKeySequence(QStringLiteral("S")));
    sampler->action()->trigger();
    EXPECT_EQ(KwTool::currentTool(), sampler);
    EXPECT_TRUE(workspace->isVisible());
}
