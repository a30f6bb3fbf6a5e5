// A preview drag over an analysed photograph on the real engine: one cut-out of the dragged
// rectangle that succeeds and leaves every status byte as it was.

#include "support/AppTestSupport.h"

#include <QAction>
#include <QWidget>

#include "canvas/KwTool.h"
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

    NoTool none;
    TestRenderTool preview(nullptr, nullptr);
    ASSERT_TRUE(preview.installSlot()) << "analysed and holding Keep";
    std::vector<int> results;
    QObject::connect(&thread, &SorvaneThread::commandFinished, [&](SorvaneCommand* command) {
        if (dynamic_cast<SvCmdGenerateMask*>(command))
            results.push_back(command->result());
    });
    const QByteArray before = statusBytes(model.statusQImage());
    toolstest::drag(preview, {{50, 40}, {80, 60}, {120, 100}});
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(statusBytes(model.statusQImage()), before);
    EXPECT_NE(model.previewRect(), nullptr) << "the rectangle stays until the next press";
    model.closeImage();
    waitForIdle(thread);
}

} // namespace
