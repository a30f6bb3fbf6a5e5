// A preview drag over an analysed photograph on the real engine, on a shown canvas: one
// cut-out of the dragged rectangle that succeeds, leaves every status byte as it was and
// shows in place of the mask until the next press; a Patch's preview shows every time it is
// asked for. Previews leave no Patch marked.

#include "support/AppTestSupport.h"

#include <QAction>
#include <QWidget>

#include "canvas/CanvasHooks.h"
#include "canvas/ImageView.h"
#include "canvas/KwTool.h"
#include "canvas/KwZoomWidget.h"
#include "canvas/TestRenderTool.h"
#include "engine/SorvaneFacade.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/RectRegion.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdStatusImage.h"
#include "model/TsSourceImage.h"
#include "tools/ToolsFixture.h"

#include "support/Photos.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

QByteArray statusBytes(const QImage& status)
{
    QByteArray bytes;
    for (int y = 0; y < status.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(status.constScanLine(y)), status.width());
    return bytes;
}

// A 200 x 150 cut of a real photograph opened and analysed, with a fresh settings store.
class PreviewEngine : public ::testing::TestWithParam<bool> {
protected:
    PreviewEngine()
    {
        QSettings().clear();
        model = std::make_unique<KwModel>(); // it reads the settings
    }
    ~PreviewEngine() override
    {
        model->closeImage();
        waitForIdle(thread);
    }

    void SetUp() override
    {
        const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 200, 150);
        TESSARO_REQUIRE_PHOTO(photo);
        const QImage image = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
            QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(model->setImage(nullptr, 1, new TsSourceImage(image)));
        ASSERT_TRUE(waitForIdle(thread));
        model->segmentation()->analyseImage();
    }

    /// The document on a shown canvas at 100 %, over a red background: red shows where the
    /// cut-out is clear. Ends with the test (the hooks are reset).
    class ShownCanvas {
    public:
        explicit ShownCanvas(KwModel& model)
        {
            canvashooks::Hooks hooks;
            hooks.backgroundBrush = [] { return QBrush(Qt::red); }; // the cut-out's background
            canvashooks::setHooks(hooks);
            view_.resize(400, 300);
            view_.show();
            exposed_ = QTest::qWaitForWindowExposed(&view_);
            emit model.tellImageChanged(model.sourceImage());
            view_.zoomTo100PercentSlot();
            QApplication::processEvents();
        }
        ~ShownCanvas() { canvashooks::setHooks({}); }
        bool exposed() const { return exposed_; }
        KwZoomWidget& canvas() { return *view_.canvas(); }
        QPoint at(QPointF image) { return canvas().imageRect().topLeft() + (image * canvas().zoom()).toPoint(); }
        bool showsRed(QPointF image) { return canvas().grab().toImage().pixel(at(image)) == qRgb(255, 0, 0); }

    private:
        ImageView view_;
        bool exposed_ = false;
    };

    std::unique_ptr<KwModel> model;
    SorvaneThread thread;
};

TEST_F(PreviewEngine, ADragRendersOneCutoutAndLeavesTheStatus)
{
    KwModel& model = *this->model;
    submitCommand(new SvCmdSetStatus(&model, statusBlock(40, 30, 2, {60, 50})));
    ASSERT_TRUE(waitForIdle(thread));

    ShownCanvas shown(model);
    ASSERT_TRUE(shown.exposed());
    KwZoomWidget& canvas = shown.canvas();
    const auto at = [&](QPointF image) { return shown.at(image); };
    const QPointF unassigned(55, 45), kept(80, 65);
    ASSERT_FALSE(shown.showsRed(unassigned));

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
    EXPECT_TRUE(shown.showsRed(unassigned)) << "the mini cut-out: nothing kept there";
    EXPECT_EQ(qAlpha(model.workingImage()->displayImage().pixel(kept.toPoint())), 255);

    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at({10, 10}));
    QApplication::processEvents();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(model.previewRect(), nullptr);
    EXPECT_FALSE(shown.showsRed(unassigned)) << "the next press restores the mask view";
    EXPECT_EQ(results.size(), 1u) << "a click renders nothing";
}

// The Patch menu's preview, asked for again after the mask view came back: each time the cut-out
// shows inside the Patch. Its first finish writes the statuses it saw into the Patch's mask.
TEST_F(PreviewEngine, APatchPreviewsEveryTimeItIsAsked)
{
    KwModel& model = *this->model;
    submitCommand(new SvCmdSetStatus(&model, statusBlock(100, 90, SvPixelStatus::Delete, {20, 20})));
    submitCommand(new SvCmdSetStatus(&model, statusBlock(30, 30, SvPixelStatus::Keep, {150, 100})));
    ASSERT_TRUE(waitForIdle(thread));
    ShownCanvas shown(model);
    ASSERT_TRUE(shown.exposed());
    const QPointF deleted(70, 65);
    ASSERT_FALSE(shown.showsRed(deleted)) << "the mask view";

    NoTool none;
    TestRenderTool preview(nullptr, nullptr);
    ASSERT_TRUE(preview.installSlot());
    KwRegion::setPreviewRenderer([&](KwRegion* region) { preview.renderRegion(region); }); // as the window does
    auto* patch = new RectRegion(&model, 40, 40);
    patch->rectangle().setCorner({100, 90});
    patch->beginSubSession(nullptr);
    ASSERT_TRUE(waitForIdle(thread));
    QAction* ask = model.action(KwModel::PreviewPatchAction);
    ASSERT_TRUE(ask->isEnabled());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ask->trigger();
        ASSERT_TRUE(waitForIdle(thread));

        QApplication::processEvents();
        EXPECT_FALSE(shown.canvas().previewRegion().isEmpty());
        EXPECT_TRUE(shown.showsRed(deleted)) << "the Patch's cut-out: nothing kept there";

        QTest::mouseClick(&shown.canvas(), Qt::LeftButton, Qt::NoModifier, shown.at({10, 10}));
        ASSERT_TRUE(waitForIdle(thread));
        QApplication::processEvents();
        EXPECT_FALSE(shown.showsRed(deleted)) << "the click restores the mask view";
    }
    KwRegion::setPreviewRenderer({});
}

int markedAtTheEngine = -1; // status bytes with bit 64 the engine's cut-out was handed

int countingGenerateMask(const SvRect* rectangle, SvSession* session, SvImageDescriptor output,
    SvImageDescriptor source, SvImage* status, const SvForcedEdgeLine* edges, uint32_t edgeCount, float width,
    float ratio, const SvPatchBlend* patches, uint32_t patchCount)
{
    markedAtTheEngine = 0;
    for (int y = 0; y < status->height; ++y)
        for (int x = 0; x < status->width; ++x)
            markedAtTheEngine += (static_cast<const uchar*>(status->data)[y * status->rowBytes + x] & 64) != 0;
    return realSorvaneFacade().generateMask(rectangle, session, output, source, status, edges, edgeCount, width, ratio, patches,
                            patchCount);
}

int markedBytes(const QImage& status)
{
    const QByteArray bytes = statusBytes(status);
    return int(std::count_if(bytes.begin(), bytes.end(), [](char c) { return uchar(c) & SvPixelStatus::Previewed; }));
}

// A Patch whose preview still holds is marked with bit 64 for the next cut-out; the engine
// clears the bit only inside its own run's box. After a preview of another Patch or a test
// render elsewhere, no status byte keeps it: the trimap shows the first Patch's Keep white.
TEST_P(PreviewEngine, APreviewLeavesNoOtherPatchMarked)
{
    const bool patchPreview = GetParam();
    KwModel& model = *this->model;
    submitCommand(new SvCmdSetStatus(&model, statusBlock(50, 40, SvPixelStatus::Keep, {20, 20})));
    submitCommand(new SvCmdSetStatus(&model, statusBlock(50, 40, SvPixelStatus::Delete, {130, 90})));
    ASSERT_TRUE(waitForIdle(thread));
    auto* first = new RectRegion(&model, 10, 10);
    first->rectangle().setCorner({80, 70});
    auto* second = new RectRegion(&model, 120, 80);
    second->rectangle().setCorner({190, 140});
    submitCommand(new SvCmdGenerateMask(&model, first));
    ASSERT_TRUE(waitForIdle(thread));

    SorvaneFacade table = sorvaneFacade();
    table.generateMask = &countingGenerateMask;
    ScopedSorvaneFacade counting(table);
    markedAtTheEngine = -1;
    const ImageRectF elsewhere{110, 75, 85, 70};
    if (patchPreview)
        submitCommand(new SvCmdGenerateMask(&model, second));
    else
        submitCommand(new SvCmdGenerateMask(&model, &elsewhere));
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_GT(markedAtTheEngine, 0) << "the first Patch's preview held: it is marked";
    EXPECT_EQ(markedBytes(model.statusQImage()), 0);
    const QImage trimap = model.statusArray()->trimap();
    EXPECT_EQ(trimap.pixel(30, 30), qRgb(255, 255, 255));
    EXPECT_EQ(trimap.pixel(150, 100), qRgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(OtherPatch, PreviewEngine, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PatchPreview" : "TestRender"; });

} // namespace
