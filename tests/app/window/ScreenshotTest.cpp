// The window as a person sees it, on a virtual X server (the xvfb-labelled test runs it under
// xvfb-run with the xcb platform): a photograph in Standard mode, Full Screen, after Tab and
// after Shift+Tab, each saved as a screenshot (ImageMagick's import) into the screens folder.
// The docked panels' cyan title bars show in the window's right column in Standard mode and
// nowhere after Tab.
#include "window/WindowFixture.h"

#include "support/WindowManager.h"

#include "shell/MainWindowLayout.h"
#include "widgets/TitleWidget.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

#ifndef TESSARO_SCREENS_DIR
#define TESSARO_SCREENS_DIR "screens"
#endif

namespace {

using ScreenshotTest = WindowTest;

QImage screenshot(const QString& name)
{
    EXPECT_TRUE(RunningWindowManager::drawnOnServer());
    const QString path = QStringLiteral(TESSARO_SCREENS_DIR "/") + name;
    QFile::remove(path);
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

/// Pixels of the title bars' cyan within area of the shot.
int cyanPixels(const QImage& shot, const QRect& area)
{
    const QRgb cyan = QColor(0, 189, 242).rgb();
    int n = 0;
    const QRect r = area & shot.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (shot.pixel(x, y) & 0xffffff) == (cyan & 0xffffff);
    return n;
}

TEST_F(ScreenshotTest, StandardFullScreenTabAndShiftTabViews)
{
    if (const std::string why = screenshotSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    QDir().mkpath(QStringLiteral(TESSARO_SCREENS_DIR));
    QSettings().clear();

    makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    openPhoto(*photo);

    const QRect frame = window->frameGeometry();
    const QRect rightColumn(frame.left() + frame.width() * 2 / 3, frame.top(), frame.width() / 3, frame.height());
    const QImage standard = screenshot(QStringLiteral("standard.png"));
    ASSERT_FALSE(standard.isNull());
    EXPECT_GT(cyanPixels(standard, rightColumn), 100) << "the docked tip window's title bar";

    window->setScreenModeFullSlot();
    EXPECT_FALSE(screenshot(QStringLiteral("fullscreen.png")).isNull());
    window->setScreenModeNormalSlot();

    window->windowLayout()->tabPressed(false);
    const QImage tab = screenshot(QStringLiteral("tab.png"));
    ASSERT_FALSE(tab.isNull());
    EXPECT_EQ(cyanPixels(tab, tab.rect()), 0) << "Tab hides every panel";

    window->windowLayout()->tabPressed(false);
    window->windowLayout()->tabPressed(true);
    EXPECT_FALSE(screenshot(QStringLiteral("shift-tab.png")).isNull());
    closeForGood();
    QSettings().clear();
}

} // namespace
