// A first start with a Patch under a real window manager (openbox on a virtual X server; the
// xvfb-labelled tests run it at 1280 x 1024 and 1920 x 1080): the Patch's tool opens the colour
// workspace and the Patch properties, which have no place of their own yet. None may cover the
// canvas, the docked panels, the tool palette or each other: the first-start window leaves them
// a column at the screen's right edge. The screenshot is saved into the screens folder as
// first-start-patch.png (first-start-patch-<width>x<height>.png on other screens).
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "colour/ColourWorkspace.h"
#include "model/KwRegion.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"
#include "widgets/FakeDock.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QSettings>

#ifndef TESSARO_SCREENS_DIR
#define TESSARO_SCREENS_DIR "screens"
#endif

namespace {

using FirstStartPlacement = WindowTest;

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

std::string text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QString shotName(const QSize& screen)
{
    const QString size = screen == QSize(1280, 1024) ? QString() : QStringLiteral("-%1x%2").arg(screen.width()).arg(screen.height());
    return QStringLiteral(TESSARO_SCREENS_DIR "/first-start-patch%1.png").arg(size);
}

TEST_F(FirstStartPlacement, PatchWindowsComeUpBesideTheCanvas)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    ASSERT_NO_FATAL_FAILURE(startFirstTime());
    openPhoto(*photo);
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry() != window->geometry(); }, 10000)) << "the manager framed the window";
    QTest::qWait(500);

    // A rectangle Patch drawn with the mouse, as a person does.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    KwZoomWidget* canvas = window->canvas();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_R);
    const QPoint from = canvas->imageRect().topLeft() + QPoint(60, 60);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(canvas, from + QPoint(step * 25, step * 15));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(200, 120));
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_NE(model().activeRegion(), nullptr) << "the drag made a Patch";

    ColourWorkspace* colours = window->colourWorkspace();
    RegionalProperties* patch = window->patchProperties();
    ASSERT_TRUE(waitUntil([&] { return colours->isVisible() && patch->isVisible(); }, 10000));
    QTest::qWait(800); // let the manager map and frame them
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(TESSARO_SCREENS_DIR));
    const QString shot = shotName(window->screen()->size());
    QFile::remove(shot);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}), 0);

    const QRect area = window->screen()->availableGeometry();
    const QRect canvasArea = globalRect(window->findChild<ImageView*>());
    const QRect dock = globalRect(window->findChild<FakeDock*>());
    const QRect palette = globalRect(window->findChild<ToolPalette*>());
    ASSERT_TRUE(window->findChild<FakeDock*>()->isVisible());
    EXPECT_FALSE(window->isMaximized()) << "the first start leaves the free windows a column";
    for (const KwSubWindow* free : std::initializer_list<const KwSubWindow*>{colours, patch}) {
        SCOPED_TRACE(free->objectName().toStdString());
        const QRect frame = free->frameGeometry();
        SCOPED_TRACE("frame " + text(frame) + ", window " + text(window->frameGeometry()));
        EXPECT_TRUE(area.contains(frame)) << "on the screen";
        EXPECT_FALSE(frame.intersects(canvasArea)) << "not over the canvas";
        // Only a window that cannot be narrower (its minimum width and the colour workspace's
        // are wider than a 1280 pixel screen) reaches under them, with its docked panels' edge.
        if (window->width() > window->minimumSizeHint().width()) {
            EXPECT_FALSE(frame.intersects(window->frameGeometry())) << "beside the window";
        }
        EXPECT_FALSE(frame.intersects(dock.adjusted(0, 0, -24, 0))) << "over the docked panels' edge at most";
        EXPECT_FALSE(frame.intersects(palette)) << "not over the palette";
    }
    EXPECT_FALSE(colours->frameGeometry().intersects(patch->frameGeometry())) << "not over each other";
    closeForGood();
    QSettings().clear();
}

} // namespace
