// The fitted photograph in the whole window under a real window manager (openbox on a virtual
// X server; the xvfb-labelled tests run it at 1280 x 1024 and 1920 x 1080): the window's panels
// settle after a new image and after Fit on Screen, and the photograph still fits the view,
// reaching its edges along one side, neither scroll bar able to move.
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TsWorkspace.h"

#include <QAction>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

namespace {

using FitOnScreen = WindowTest;

TEST_F(FitOnScreen, ThePhotographFitsTheViewWithNothingToScroll)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 2560, 1600);
    TESSARO_REQUIRE_PHOTO(photo);
    // As the program opens the photo of its command line: before the window is on screen. The
    // manager maximises it afterwards, and the panels settle for the image.
    ASSERT_NO_FATAL_FAILURE(createFirstTime());
    openPhoto(*photo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitUntil([&] {
        return RunningWindowManager::maximised(quint64(window->winId())) && window->isMaximized()
               && RunningWindowManager::framedSize(window) == window->screen()->availableGeometry().size();
    }, 30000)) << "maximised and framed by the manager";
    QApplication::processEvents(); // the layout for the window's last size
    TsWorkspace* workspace = window->findChild<ImageView*>()->workspace();
    auto expectAFitWithNothingToScroll = [&] {
        const QSize port = workspace->viewport()->size();
        const QSize zoomed = window->canvas()->zoomedImageSize();
        SCOPED_TRACE(testing::Message() << zoomed.width() << " x " << zoomed.height() << " in " << port.width()
                                        << " x " << port.height());
        EXPECT_LE(zoomed.width(), port.width());
        EXPECT_LE(zoomed.height(), port.height());
        EXPECT_LE(std::min(port.width() - zoomed.width(), port.height() - zoomed.height()), 1)
            << "a fit reaches the view's edges along one side";
        EXPECT_EQ(workspace->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(workspace->verticalScrollBar()->maximum(), 0);
    };
    {
        SCOPED_TRACE("as opened");
        expectAFitWithNothingToScroll();
    }
    for (const double zoom : {1.0, 0.05}) {
        SCOPED_TRACE(zoom);
        window->findChild<ImageView*>()->zoomToSlot(zoom);
        window->action(TsMainWindow::FitOnScreenAction)->trigger();
        QApplication::processEvents(); // the panels and the layout follow the new zoom
        expectAFitWithNothingToScroll();
    }
    closeForGood();
    QSettings().clear();
}

} // namespace
