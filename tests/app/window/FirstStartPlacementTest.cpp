// A first start with a Patch under a real window manager (openbox on a virtual X server; the
// xvfb-labelled test runs it): the Patch's tool opens the colour workspace and the Patch
// properties, which have no place of their own yet. They must come up beside the canvas at the
// screen's edge on the dock's side, not over each other nor over the tool palette, and reach
// into the canvas only as far as they are wider than the room beside it. The screenshot is
// saved as first-start-patch.png into the screens folder.
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "colour/ColourWorkspace.h"
#include "model/KwRegion.h"
#include "shell/RegionalProperties.h"
#include "shell/ToolPalette.h"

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

TEST_F(FirstStartPlacement, PatchWindowsComeUpBesideTheCanvas)
{
    RunningWindowManager manager;
    if (!manager.failure().empty())
        GTEST_SKIP() << manager.failure();
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    QSettings().clear();
    app = std::make_unique<TsApp>(TsApp::Interactive);
    ASSERT_TRUE(app->createMainWindow());
    window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    openPhoto(*photo);
    ASSERT_TRUE(waitUntil([&] { return window->isMaximized(); }, 10000)) << "the manager maximised the window";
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
    const QString shot = QStringLiteral(TESSARO_SCREENS_DIR "/first-start-patch.png");
    QFile::remove(shot);
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot}), 0);

    const QRect area = window->screen()->availableGeometry();
    const QRect canvasArea = globalRect(window->findChild<ImageView*>());
    const int room = area.right() - canvasArea.right();
    const QRect palette = globalRect(window->findChild<ToolPalette*>());
    for (const KwSubWindow* free : std::initializer_list<const KwSubWindow*>{colours, patch}) {
        SCOPED_TRACE(free->objectName().toStdString());
        const QRect frame = free->frameGeometry();
        // Frames the manager adds after the placement may push the border a pixel or two out.
        EXPECT_NEAR(frame.right(), area.right(), 3) << "at the screen's edge on the dock's side";
        EXPECT_FALSE(frame.intersects(palette)) << "not over the palette";
        const int overCanvas = (frame & canvasArea).width();
        EXPECT_LE(overCanvas, std::max(0, frame.width() - room)) << "over the canvas no more than it must";
    }
    EXPECT_FALSE(colours->frameGeometry().intersects(patch->frameGeometry())) << "not over each other";
    closeForGood();
    QSettings().clear();
}

} // namespace
