// The Edge Finding window in the main window: the highest sensitivity turns "Show Object
// Edges" off in the View menu and in the status bar, one below turns it on again.
#include "window/WindowFixture.h"

#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageEdgeFinder.h"
#include "shell/ViewOptions.h"

#include <QCheckBox>
#include <QSlider>
#include <QToolButton>

namespace {

TEST_F(WindowTest, TheHighestSensitivityTurnsObjectEdgesOff)
{
    makeWindow();
    openImage();
    markAnalysed();
    EdgeDetectionOptions& panel = *window->edgeFinder()->panel();
    QAction* edges = window->action(TsMainWindow::ShowEdgesAction);
    QCheckBox* box = ViewOptions::instance()->showEdgesBox();
    ASSERT_TRUE(edges->isEnabled());
    ASSERT_TRUE(box->isEnabled());
    for (const auto& [sensitivity, allowed] : {std::pair{100, false}, {99, true}}) {
        panel.sensitivitySlider()->setValue(sensitivity);
        panel.applyButton()->click();
        ASSERT_TRUE(waitForIdle(thread()));
        EXPECT_EQ(edges->isEnabled(), allowed) << sensitivity;
        EXPECT_EQ(box->isEnabled(), allowed) << sensitivity;
    }
}

} // namespace
