// The colour workspace as a person sees it: the main window's Workspace tab and the colour
// workspace on a virtual X server (the xvfb-labelled test runs this under xvfb-run with the
// xcb platform), the sampler current after a click in the image, and a screenshot of the
// whole screen taken by ImageMagick's import showing the histogram, the yellow selection,
// the highlighted pixels and the tool palette with an icon on every button.
#include "support/AppTestSupport.h"
#include "support/WindowManager.h"

#include "canvas/CanvasHooks.h"
#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "colour/ColourTestPhotos.h"
#include "colour/ColourWorkspace.h"
#include "colour/ColourWorkspaceSelectTool.h"
#include "engine/SorvaneThread.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/TsSourceImage.h"
#include "shell/ToolPalette.h"
#include "shell/ToolPaletteButton.h"
#include "shell/TsApp.h"
#include "shell/TsMainWindow.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#ifndef TESSARO_COLOUR_SHOT
#define TESSARO_COLOUR_SHOT "colour-harness.png"
#endif

namespace {

bool yellowish(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 120; }

} // namespace

TEST(ColourHarness, SamplerSelectionOnScreen)
{
    if (const std::string why = screenshotSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const QImage pixels = photoCut(480, 360);
    TESSARO_REQUIRE_PHOTO(!pixels.isNull());

    QSettings().clear();
    auto app = std::make_unique<TsApp>(TsApp::Interactive);
    QPointer<TsMainWindow> window = new TsMainWindow;
    window->setAskBeforeDiscarding(false);
    window->showNormal();
    window->setGeometry(0, 0, 1270, 1000); // room for the photograph at 100 % beside the panels
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    SorvaneThread& thread = *window->sorvaneThread();
    ImageView* view = window->imageView();
    ColourWorkspace& workspace = *window->colourWorkspace();
    ColourWorkspaceSelectTool* sampler = nullptr;
    for (KwTool* tool : window->tools())
        if (auto* s = dynamic_cast<ColourWorkspaceSelectTool*>(tool))
            sampler = s;
    ASSERT_NE(sampler, nullptr);

    ASSERT_TRUE(window->fileHandler()->setSourceImage(new TsSourceImage(pixels)));
    ASSERT_TRUE(waitForIdle(thread));
    view->ensureViewTab(2, ImageView::ViewTab(1));
    view->zoomTo100PercentSlot();
    sampler->selectToolSlot();
    ASSERT_TRUE(workspace.isVisible()) << "the sampler shows the window";
    KwZoomWidget* canvas = view->canvas();
    const QPoint origin = canvas->imageRect().topLeft();
    // The workspace floats: out of the photograph's way, in the screen's top right corner.
    const QRect photoOnScreen(canvas->mapToGlobal(origin), pixels.size());
    workspace.move(window->screen()->geometry().right() + 1 - workspace.frameGeometry().width(), 0);
    ASSERT_FALSE(workspace.frameGeometry().intersects(photoOnScreen)) << "no room beside the photograph";
    QApplication::processEvents();

    const QPoint picked(240, 180);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(origin + picked), QPointF(canvas->mapToGlobal(origin + picked)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &click);
    ASSERT_FALSE(workspace.display()->selectionEmpty());
    const KwStatusArray& overlay = *KwModel::instance()->statusArray();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage& h = overlay.highlightImage();
        return !h.isNull() && h.pixelIndex(picked.x(), picked.y()) != 0;
    }, 30000));
    ASSERT_TRUE(RunningWindowManager::drawnOnServer());

    const QString path = QStringLiteral(TESSARO_COLOUR_SHOT);
    QFile::remove(path);
    ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull()) << path.toStdString();

    // The display: histogram columns in grey over the background and the yellow selection.
    ColourDisplay* d = workspace.display();
    const QRect plot(d->mapToGlobal(QPoint(0, 0)), d->size());
    const QRgb background = ColourDisplay::backgroundColour(d->background()).rgb();
    int columns = 0, yellow = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            yellow += yellowish(p);
            columns += !yellowish(p) && pixelDifference(p, background) > 40;
        }
    EXPECT_GT(columns, plot.width() * 2) << "histogram columns";
    EXPECT_GT(yellow, 20) << "the selection";

    // The image: highlighted pixels differ from the photograph, the others do not.
    const QImage& h = overlay.highlightImage();
    const QPoint screenOrigin = canvas->mapToGlobal(origin);
    int lit = 0, litChanged = 0, dark = 0, darkChanged = 0;
    for (int y = 0; y < pixels.height(); y += 3)
        for (int x = 0; x < pixels.width(); x += 3) {
            const bool on = h.pixelIndex(x, y) != 0;
            const bool changed = pixelDifference(shot.pixel(screenOrigin + QPoint(x, y)), pixels.pixel(x, y)) > 12;
            (on ? lit : dark) += 1;
            (on ? litChanged : darkChanged) += changed;
        }
    ASSERT_GT(lit, 10);
    EXPECT_GT(litChanged, lit * 9 / 10) << "highlighted pixels show the tint";
    EXPECT_LT(darkChanged, dark / 50 + 1) << "other pixels show the photograph";

    // The palette: every button shows its icon on the screen.
    auto* palette = window->findChild<ToolPalette*>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->isVisible());
    const QRgb paletteBackground = shot.pixel(palette->mapToGlobal(QPoint(2, palette->height() - 3)));
    for (ToolPaletteButton* button : palette->findChildren<ToolPaletteButton*>()) {
        const QRect area(button->mapToGlobal(QPoint(0, 0)), button->size());
        int drawn = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                drawn += pixelDifference(shot.pixel(x, y), paletteBackground) > 40;
        EXPECT_GT(drawn, 20) << button->defaultAction()->text().toStdString() << " shows no icon";
    }

    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 20000));
    app.reset();
    QSettings().clear();
}
