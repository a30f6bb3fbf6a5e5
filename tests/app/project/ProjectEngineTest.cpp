// A project through the real engine: a document over a toolkit image, an 8-bit and a
// 16-bit buffer, with analysed edges, Keep and Delete strokes, two Patches with their own
// settings (one protected, one analysed separately) and two forced edges, saved and loaded
// back; the statuses, settings and shapes come back, Undo is enabled, and the cut-out made
// after the reload and a new analysis is the one made before saving.

#include "project/ProjectTestSupport.h"

#include "settings/SettingsTestSupport.h"
#include "sourceimage/SourceImageFixture.h"
#include "support/AppTestSupport.h"
#include "support/Photos.h"

#include "engine/SorvaneThread.h"
#include "model/BlendingStuff.h"
#include "model/Brushing.h"
#include "model/ForcedEdge.h"
#include "model/KwStatusArray.h"
#include "model/ProjectFile.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace project_engine_test {

using namespace projecttest;
using sourceimagetest::HostBuffer;
using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

// The strokes, Patches and edges in buildDocument are placed by hand to lie inside this size.
constexpr int kWidth = 200;
constexpr int kHeight = 150;

/// Calls put(x, y, red, green, blue) for the centre of the photograph.
void photoCentre(const Photo& photo, const std::function<void(int, int, int, int, int)>& put)
{
    // Equal margins are cut from both sides: a photograph 300 wide would start at x = 50. It must
    // be at least kWidth by kHeight, or the offsets turn negative.
    const int x0 = (photo.width - kWidth) / 2;
    const int y0 = (photo.height - kHeight) / 2;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* p = photo.data() + (y0 + y) * photo.rowBytes() + 4 * x0;
        for (int x = 0; x < kWidth; ++x, p += 4)
            put(x, y, p[0], p[1], p[2]);
    }
}

// The stroke is allocated here and returned as a bare pointer, which the callers pass straight on
// to a command.
Brushing* verticalStroke(double x, double y0, double y1)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x, y0});
    stroke->strokeTo({x, y1});
    return stroke;
}

// Copies row by row and only the visible width, because QImage pads rows to a multiple of 4 bytes
// and the padding could differ between equal images. It counts on one byte per pixel.
QByteArray statusBytes(const QImage& status)
{
    QByteArray bytes;
    for (int y = 0; y < status.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(status.constScanLine(y)), status.width());
    return bytes;
}

// The maps keep the model's order, so comparing two of these lists also catches targets that come
// back rearranged.
QList<QVariantMap> targetMaps(KwModel& model)
{
    QList<QVariantMap> maps;
    for (ArrowTarget* target : model.arrowTargets())
        maps.append(target->toVariant());
    return maps;
}

class ProjectEngineTest : public ::testing::Test {
protected:
    // The body runs while model and thread both still exist, so the engine can finish its work on
    // the closed document before either is destroyed.
    ~ProjectEngineTest() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    // For single commands whose result the next step needs. A failed ASSERT leaves only this
    // function, so the caller carries on with the test marked as failed.
    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread));
    }

    // Builds the same document over whichever image it is given. The waits keep the stages apart:
    // analysis, strokes, targets and then the mask, each working on what the one before has
    // finished.
    void buildDocument(TsSourceImage* image)
    {
        ASSERT_TRUE(model.setImage(nullptr, 1, image));
        ASSERT_TRUE(waitForIdle(thread));
        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        Brushing::setBrushSize(6);
        // The Keep stroke runs down x = 60 from y = 40 to 110. The first Patch below covers x from
        // 20 to 60 and y from 20 to 50, so the two meet near its lower right corner, and
        // protecting it gives pixels that are both Keep and Protected.
        run(new SvCmdSelect(&model, verticalStroke(60, 40, 110), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        run(new SvCmdSelect(&model, verticalStroke(150, 40, 110), 15, SvPixelStatus::Delete, SvSelectMode::Exact, 0));

        auto* protectedPatch = new TestRectPatch(&model, QRectF(20, 20, 40, 30));
        // Settings are changed before the Patch joins the model and its sub-session begins.
        protectedPatch->blending().feather_ = 8;
        protectedPatch->addToModel();
        protectedPatch->beginSubSession();
        protectedPatch->setProtected(true);
        auto* ownAnalysis = new TestRectPatch(&model, QRectF(100, 60, 60, 50));
        ownAnalysis->blending().blendRatioF_ = 0.65f;
        ownAnalysis->blending().autoBlueWidthF_ = 1.5f;
        ownAnalysis->segmentation().options().sensitivity.current = 80;
        // Gives this Patch an analysis of its own, which is started further down once its
        // sub-session has begun.
        ownAnalysis->segmentation().setChecked(true);
        ownAnalysis->addToModel();
        ownAnalysis->beginSubSession();
        ownAnalysis->segmentation().analyseImage();
        // The edges run from (70, 30) to (90, 120) and from (80, 30) to (100, 120) with 4 and 5 as
        // last argument, so mixing them up on loading would show in targetMaps.
        for (int i = 0; i < 2; ++i) {
            auto* edge = new ForcedEdge(&model, 70 + 10 * i, 30, 4 + i);
            edge->polygon().addPoint({90.0 + 10 * i, 120});
            edge->beginSession();
        }
        // All the target commands have to be done before the mask is made from them.
        ASSERT_TRUE(waitForIdle(thread));
        model.generateMaskSlot();
        ASSERT_TRUE(waitForIdle(thread));
    }

    KwModel model;
    SorvaneThread thread;
    settingstest::ScriptedPrompter prompter;
    TestPatchKind kind;
    QTemporaryDir dir;
};

TEST_F(ProjectEngineTest, ADocumentOfEachDepthLoadsBackAndCutsOutTheSame)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    QImage toolkit(kWidth, kHeight, QImage::Format_ARGB32);
    HostBuffer<std::uint8_t> host8(kWidth, kHeight);
    HostBuffer<std::uint16_t> host16(kWidth, kHeight);
    // All three images receive the same pixels. The buffers take blue first, and the 16-bit one is
    // scaled by 128: full white gives 255 * 128 = 32640, while opaque alpha is 32768.
    photoCentre(*photo, [&](int x, int y, int r, int g, int b) {
        toolkit.setPixel(x, y, qRgb(r, g, b));
        std::uint8_t* p8 = host8.pixel(x, y);
        p8[0] = std::uint8_t(b), p8[1] = std::uint8_t(g), p8[2] = std::uint8_t(r), p8[3] = 255;
        std::uint16_t* p16 = host16.pixel(x, y);
        p16[0] = std::uint16_t(b * 128), p16[1] = std::uint16_t(g * 128), p16[2] = std::uint16_t(r * 128), p16[3] = 32768;
    });
    const struct {
        const char* name;
        // A factory and not a ready image, so that each row makes its own when its turn comes.
        std::function<TsSourceImage*()> make;
        int depthMode;
    } cases[] = {
        {"toolkit image", [&] { return new TsSourceImage(toolkit); }, TsSourceImage::ToolkitPixels},
        {"8-bit buffer", [&] { return new TsSourceImage(host8.view(), "layer8"); }, TsSourceImage::Buffer8Pixels},
        {"16-bit buffer", [&] { return new TsSourceImage(host16.view(), "layer16"); }, TsSourceImage::Buffer16Pixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildDocument(c.make());
        // From here to the blending map the state is recorded before saving, because the load
        // below replaces the document it is compared with.
        const TsSourceImage cutout(TsSourceImage::WorkingCopy{}, *model.workingImage());
        const QByteArray status = statusBytes(model.statusQImage());
        // Without these marks in the data, the later comparison of statuses could pass on a
        // document that has none.
        ASSERT_TRUE(status.contains(char(SvPixelStatus::Keep)) && status.contains(char(SvPixelStatus::Delete)));
        ASSERT_TRUE(status.contains(char(SvPixelStatus::Keep | SvPixelStatus::Protected)));
        const QList<QVariantMap> targets = targetMaps(model);
        const QVariantMap imageScope = model.segmentation()->toVariant();
        const QVariantMap imageBlending = model.blending()->toVariant();
        const QString file = dir.filePath(QString("%1.qrlp").arg(c.name));
        ASSERT_TRUE(projectfile::saveProject(model, file));

        // Created after the save, so it hears only what the load and the steps after it emit.
        QSignalSpy undo(&model, &KwModel::svUndoStackChanged);
        ASSERT_EQ(projectfile::loadProject(model, file), projectfile::LoadResult::Loaded);
        ASSERT_TRUE(waitForIdle(thread));
        // A load that reported a problem to the user would have left a message here.
        ASSERT_TRUE(prompter.messages.empty());
        EXPECT_EQ(model.sourceImage()->depthMode(), c.depthMode);
        EXPECT_TRUE(samePixels(*model.workingImage(), cutout)) << "the stored cut-out";
        EXPECT_EQ(statusBytes(model.statusQImage()), status);
        EXPECT_EQ(targetMaps(model), targets);
        // Only the options inside the recorded map are compared, not the rest of the analysis
        // state.
        EXPECT_EQ(model.segmentation()->options().toVariant(), imageScope.value("edos_").toMap());
        EXPECT_EQ(model.blending()->toVariant(), imageBlending);
        ASSERT_FALSE(undo.isEmpty());
        EXPECT_GT(undo.last().at(0).toUInt(), 0u) << "Undo is enabled";

        // The second half no longer relies on the stored cut-out: it has to come out the same from
        // the restored strokes, settings and targets after a new analysis.
        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        ASSERT_TRUE(model.segmentation()->hasSegmentation());
        // Takes the loaded cut-out away first; otherwise its pixels could satisfy the comparison
        // without a new mask having been made.
        model.revertWorkingImage();
        model.generateMaskSlot();
        ASSERT_TRUE(waitForIdle(thread));
        EXPECT_TRUE(samePixels(*model.workingImage(), cutout)) << "the cut-out made again";
        // The next row reuses this model, so the document is closed and the engine left idle
        // before it starts.
        model.closeImage();
        ASSERT_TRUE(waitForIdle(thread));
    }
}

} // namespace project_engine_test

} // namespace
