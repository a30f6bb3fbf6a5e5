// The stand-alone application object and its window on the real engine: open a cut of a
// real photograph, let it be analysed, paint Keep and Delete with the mouse, make the
// cut-out with its key, and close, discarding.

#include "WindowFixture.h"

#include "TsAppStandAlone.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "model/SegmentationStuff.h"
#include "support/Photos.h"

#include <QTemporaryDir>

namespace {

using tessaro::testsupport::loadPhoto;
using tessaro::testsupport::writePng;

// The window title check spells out 640 x 400, and the drags and pixel checks use fixed image
// coordinates up to x 440 and y 250, so a new size here must keep those inside the image and the
// title text in step.
constexpr int kWidth = 640;
constexpr int kHeight = 400;

/// Drags the left button along a vertical line of image pixels on the canvas.
void dragVertically(KwZoomWidget* canvas, double x, double y0, double y1)
{
    // Image pixels are scaled by the zoom, then shifted by the image's corner on the canvas: at
    // zoom 0.5 with the corner at (10, 20), image point (200, 150) becomes (110, 95).
    auto at = [canvas](double ix, double iy) {
        return (QPointF(canvas->imageRect().topLeft()) + QPointF(ix, iy) * canvas->zoom()).toPoint();
    };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(x, y0));
    // The press already covers y0, so steps start at 1; from 150 to 250 they visit 160, 170 and so
    // on, ending on the release point.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(canvas, at(x, y0 + (y1 - y0) * step / 10.0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(x, y1));
}

TEST(EndToEnd, OpenAnalysePaintCutOutAndDiscard)
{
    const auto photo = loadPhoto("ColorfulCups", kWidth, kHeight);
    TESSARO_REQUIRE_PHOTO(photo);
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.png");
    ASSERT_TRUE(writePng(path.toStdString(), photo->data(), kWidth, kHeight, photo->rowBytes()));

    WindowPrompter prompter;
    TsAppStandAlone app(TsApp::Interactive);
    ASSERT_TRUE(app.createMainWindow());
    // The guarded pointer turns null when the window is destroyed, which is how the end of the
    // test sees that closing finished.
    QPointer<TsMainWindow> window = app.mainWindow();
    ASSERT_TRUE(window);
    KwModel& model = *KwModel::instance();

    // The window analyses a new image by itself.
    window->fileHandler()->loadFile(path);
    // An idle thread alone would not prove that the analysis ran, so its result is awaited first.
    ASSERT_TRUE(waitUntil([&] { return model.segmentation()->hasSegmentation(); }, 120000));
    ASSERT_TRUE(waitForIdle(*window->sorvaneThread()));
    EXPECT_EQ(window->windowTitle(), "Tessaro 3: cut.png (640 x 400) @ 1:1");
    EXPECT_EQ(window->currentViewTab(), KwModel::WorkspaceTab);
    EXPECT_EQ(KwTool::currentTool(), window->brush(5)) << "the analysis brings the Delete Local brush";
    // A zero zoom would collapse every drag point onto the image's corner.
    ASSERT_GT(window->canvas()->zoom(), 0.0);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->canvas()->setFocus();
    QTest::keyClick(window->canvas(), Qt::Key_K);
    ASSERT_EQ(KwTool::currentTool(), window->brush(0));
    dragVertically(window->canvas(), 200, 150, 250);
    ASSERT_TRUE(waitForIdle(*window->sorvaneThread()));
    QTest::keyClick(window->canvas(), Qt::Key_D);
    ASSERT_EQ(KwTool::currentTool(), window->brush(1));
    dragVertically(window->canvas(), 440, 150, 250);
    ASSERT_TRUE(waitForIdle(*window->sorvaneThread()));
    // The mask keeps the low four bits, so 0x12 would also count as 2; y 200 is the middle of both
    // drags.
    EXPECT_EQ(model.statusAt(200, 200) & 0x0F, 2) << "Keep under the first drag";
    EXPECT_EQ(model.statusAt(440, 200) & 0x0F, 4) << "Delete under the second drag";

    ASSERT_TRUE(window->action(TsMainWindow::GenerateMaskAction)->isEnabled());
    QTest::keyClick(window->canvas(), Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(waitForIdle(*window->sorvaneThread()));
    EXPECT_EQ(window->currentViewTab(), KwModel::CutoutTab);
    const QImage cutout = model.workingImage()->displayImage();
    EXPECT_EQ(qAlpha(cutout.pixel(200, 200)), 255);
    EXPECT_EQ(qAlpha(cutout.pixel(440, 200)), 0);
    const QImage drawn = model.workingImage()->displayPixmap().toImage();
    EXPECT_EQ(qAlpha(drawn.pixel(440, 200)), 0) << "the Cut-out tab draws the new pixels";

    // Queued before the close, so the answer is there when the prompt asks.
    prompter.answers.push_back(QMessageBox::Discard);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }, 60000));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Unsaved changes");
    EXPECT_EQ(app.exitCode(), 1);
}

} // namespace
