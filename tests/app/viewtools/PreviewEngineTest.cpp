// A preview drag over an analysed photograph on the real engine, on a shown canvas: one
// cut-out of the dragged rectangle that succeeds, leaves every status byte as it was and
// shows in place of the mask until the next press.

#include "support/AppTestSupport.h"

#include <QAction>
#include <QWidget>

#include "canvas/CanvasHooks.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TestRenderTool.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SorvaneThread.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdStatusImage.h"
#include "model/TsSourceImage.h"
#include "tools/ToolsFixture.h"

#include "support/Photos.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray statusBytes(const QImage& status)
{
    QByteArray bytes;
    for (int y = 0; y < status.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(status.constScanLine(y)), status.width());
    return bytes;
}

TEST(PreviewEngine, ADragRendersOneCutoutAndLeavesTheStatus)
{
    QSettings().clear();
    KwModel model;
    SorvaneThread thread;
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 200, 150);
    TESSARO_REQUIRE_PHOTO(photo);
    const QImage image = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
        QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
    ASSERT_TRUE(waitForIdle(thread));
    model.segmentation()->analyseImage();
    submitCommand(new SvCmdSetStatus(&model, statusBlock(40, 30, 2, {60, 50})));
    ASSERT_TRUE(waitForIdle(thread));

    canvashooks::Hooks hooks;
    hooks.backgroundBrush = [] { return QBrush(Qt::red); }; // the cut-out's background
    canvashooks::setHooks(hooks);
    ImageView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    emit model.tellImageChanged(model.sourceImage());
    view.zoomTo100PercentSlot();
    QApplication::processEvents();
    KwZoomWidget& canvas = *view.canvas();
    const auto at = [&](QPointF image) { return canvas.imageRect().topLeft() + (image * canvas.zoom()).toPoint(); };
    const auto shown = [&](QPointF image) { return canvas.grab().toImage().pixel(at(image)); };
    const QPointF unassigned(55, 45), kept(80, 65);
    const QRgb red = qRgb(255, 0, 0);
    ASSERT_NE(shown(unassigned), red);

    NoTool none;
    TestRenderTool preview(nullptr, nullptr);
    ASSERT_TRUE(preview.installSlot()) << "analysed and holding Keep";
    std::vector<int> results;
    QObject::connect(&thread, &SorvaneThread::commandFinished, [&](SorvaneCommand* command) {
        if (dynamic_cast<SvCmdGenerateMask*>(command))
            results.push_back(command->result());
    });
    const QByteArray before = statusBytes(model.statusQImage());
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at({50, 40}));
    QTest::mouseMove(&canvas, at({80, 60}));
    QTest::mouseMove(&canvas, at({120, 100}));
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at({120, 100}));
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(statusBytes(model.statusQImage()), before);
    QApplication::processEvents();
    EXPECT_EQ(shown(unassigned), red) << "the mini cut-out: nothing kept there";
    EXPECT_EQ(qAlpha(model.workingImage()->displayImage().pixel(kept.toPoint())), 255);

    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at({10, 10}));
    QApplication::processEvents();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(model.previewRect(), nullptr);
    EXPECT_NE(shown(unassigned), red) << "the next press restores the mask view";
    EXPECT_EQ(results.size(), 1u) << "a click renders nothing";
    canvashooks::setHooks({});
    model.closeImage();
    waitForIdle(thread);
}

} // namespace
