// The navigator's box and zoom box in the main window follow the workspace: after an image
// opens (fitted, the canvas often keeps its size, so neither a resize nor a scroll tells),
// after the window shrinks, after a zoom in and a zoom out, and when a second image opens
// over a zoomed first one.
#include "window/WindowFixture.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TsWorkspace.h"
#include "shell/Navigator.h"
#include "shell/NavigatorWindow.h"

#include <QDoubleSpinBox>

#include <ostream>

void PrintTo(const QRectF& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

using NavigatorViewTest = WindowTest;

QRectF boxOf(const Navigator& navigator)
{
    const ImageRectF& r = navigator.displayedRect();
    return QRectF(r.x, r.y, r.width, r.height);
}

TEST_F(NavigatorViewTest, BoxAndZoomAreTheViewsAfterOpenResizeZoomAndReopen)
{
    makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* navWindow = window->findChild<NavigatorWindow*>(QStringLiteral("navigatorWindow_"));
    ASSERT_NE(navWindow, nullptr);
    const Navigator& navigator = *navWindow->navigator();
    const TsWorkspace& workspace = *window->imageView()->workspace();
    const auto expectFollows = [&](const char* when) {
        QTest::qWait(0);
        EXPECT_EQ(boxOf(navigator), workspace.displayedRect()) << when;
        EXPECT_NEAR(navWindow->zoomBox()->value() / 100, window->canvas()->zoom(), 1e-4) << when;
    };

    openImage(4000, 3000);
    expectFollows("after the open");

    // A fitted image fits the smaller view again: a zoom of the user's own keeps its zoom.
    window->action(TsMainWindow::ZoomInAction)->trigger();
    window->showNormal();
    window->resize(window->width() / 2, window->height() / 2);
    ASSERT_TRUE(waitUntil([&] { return workspace.displayedRect().width() > 0; }))
        << "the zoomed image is larger than the smaller view";
    expectFollows("after the window shrank");

    window->action(TsMainWindow::ZoomInAction)->trigger();
    ASSERT_GT(workspace.displayedRect().width(), 0);
    expectFollows("after a zoom in");
    window->action(TsMainWindow::FitOnScreenAction)->trigger();
    ASSERT_EQ(workspace.displayedRect(), QRectF(0, 0, 0, 0));
    expectFollows("after fitting the image on screen");

    window->action(TsMainWindow::ZoomInAction)->trigger();
    window->action(TsMainWindow::ZoomInAction)->trigger();
    openImage(3000, 4000);
    ASSERT_EQ(workspace.displayedRect(), QRectF(0, 0, 0, 0));
    expectFollows("after a second image opened");
}

} // namespace
