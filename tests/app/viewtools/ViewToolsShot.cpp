// The window as a person sees it with the zoom tool current and the Edge Finding window
// shown, on a virtual X server (the xvfb-labelled test runs it under xvfb-run with the xcb
// platform), saved with ImageMagick's import. The shot holds the edge-finding panel with
// its first values and the advanced groups folded away, and the zoom tool's options bar.
#include "window/WindowFixture.h"
#include "support/WindowManager.h"

#include "canvas/ZoomTool.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageEdgeFinder.h"
#include "support/PersistentOptions.h"
#include "shell/ToolOptions.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#ifndef TESSARO_VIEWTOOLS_SHOT
#define TESSARO_VIEWTOOLS_SHOT "viewtools-shot.png"
#endif

namespace {

using ViewToolsShot = WindowTest;

TEST_F(ViewToolsShot, EdgeFindingWindowAndTheZoomOptionsBar)
{
    if (const std::string why = screenshotSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 900, 600);
    TESSARO_REQUIRE_PHOTO(photo);
    QSettings().clear();
    // "Restore from Last Session" with nothing stored: the panel starts from its own values.
    PersistentOptions preferences;
    preferences.persistOptions = true;

    makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    openPhoto(*photo);
    window->edgeFinder()->userShow();
    ASSERT_TRUE(window->zoomTool()->installSlot());
    ASSERT_TRUE(RunningWindowManager::drawnOnServer());

    EdgeDetectionOptions& panel = *window->edgeFinder()->panel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.sensitivityGroup()->title(), QStringLiteral("Number of Edges:    10 %"));
    EXPECT_EQ(panel.widthSpinBox()->text(), QStringLiteral("8px"));
    EXPECT_FALSE(panel.contrastGroup()->isVisible());
    EXPECT_FALSE(panel.textureGroup()->isVisible());
    QStringList shownButtons;
    for (QPushButton* b : window->findChild<ToolOptions*>()->findChildren<QPushButton*>())
        if (b->isVisible())
            shownButtons << b->text();
    EXPECT_EQ(shownButtons, (QStringList{"Actual Pixels", "Fit Screen"}));

    const QString path = QStringLiteral(TESSARO_VIEWTOOLS_SHOT);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    EXPECT_FALSE(QImage(path).isNull());
    closeForGood();
    QSettings().clear();
}

} // namespace
