// The file road on the real engine, headless, with a plain widget as the window: a cut of a
// photograph opened through the dialog, edge finding, a Keep and a Delete stroke, the cut-out
// saved at the image's depth, and the change counts the unsaved-changes check reads.

#include "support/AppTestSupport.h"
#include "support/ScriptedFileDialogs.h"

#include "imagefiles/RawImageFiles.h"
#include "settings/SettingsTestSupport.h"

#include "model/Brushing.h"
#include "model/CutoutFileNames.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SorvaneThread.h"
#include "model/SvCmdSelect.h"

#include "support/Photos.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using rawfiles::RawImage;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

/// The photograph's centre as RGB samples; at 16 bits each 8-bit value gets a low byte of
/// its own, so a write that dropped to 8 bits would show.
RawImage photoCentre(const tessaro::testsupport::Photo& photo, int depth)
{
    RawImage image{kWidth, kHeight, depth, 3, {}};
    image.samples.resize(std::size_t(kWidth) * kHeight * 3);
    const int x0 = (photo.width - kWidth) / 2;
    const int y0 = (photo.height - kHeight) / 2;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = photo.data()[(y0 + y) * photo.rowBytes() + 4 * (x0 + x) + c];
                image.at(x, y, c) = std::uint16_t(depth == 16 ? v * 256 + (x * 7 + y * 3 + c) % 256 : v);
            }
    return image;
}

Brushing* verticalStroke(double x, double y0, double y1)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x, y0});
    stroke->strokeTo({x, y1});
    return stroke;
}

class FileRoad : public ::testing::Test {
protected:
    ~FileRoad() override
    {
        model.closeImage();
        waitForIdle(thread);
    }

    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread));
    }

    KwModel model;
    SorvaneThread thread;
    QWidget window;
    FileHandler handler{&window};
    ScriptedFileDialogs dialogs;
    settingstest::ScriptedPrompter prompter; // any box fails the test
    QTemporaryDir dir;
};

// Both depths: a 16-bit PNG saved under the TIFF filter, an 8-bit PNG under the PNG filter.
TEST_F(FileRoad, PhotoOpensCutsOutAndSavesAtItsDepth)
{
    const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    const QStringList filters = exportFileFilters().split(";;");
    struct Case {
        int depth;
        QString filter;
        const char* saved;
    };
    for (const Case& c : {Case{16, filters[1], "cut.tif"}, Case{8, filters[0], "cut.png"}}) {
        SCOPED_TRACE(c.saved);
        const RawImage source = photoCentre(*photo, c.depth);
        const QString path = dir.filePath(QStringLiteral("photo%1.png").arg(c.depth));
        ASSERT_TRUE(rawfiles::writePngFile(path, source));

        dialogs.answers = {{path, {}}};
        handler.fileOpenSlot();
        ASSERT_TRUE(waitForIdle(thread));
        ASSERT_NE(model.sourceImage(), nullptr);
        ASSERT_EQ(model.sourceImage()->pixelType(), c.depth == 16 ? SvPixelType::Rgba16 : SvPixelType::Rgba8);
        ASSERT_NE(model.statusImage(), nullptr);

        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        Brushing::setBrushSize(8);
        run(new SvCmdSelect(&model, verticalStroke(150, 100, 140), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        run(new SvCmdSelect(&model, verticalStroke(170, 100, 140), 15, SvPixelStatus::Delete, SvSelectMode::Exact, 0));
        model.generateMaskSlot();
        ASSERT_TRUE(waitForIdle(thread));
        EXPECT_LT(handler.cutoutSavedAtChange(), thread.changeCount()) << "the cut-out is unsaved";

        dialogs.answers = {{dir.filePath("cut"), c.filter}};
        handler.fileSaveAsSlot();
        const QString saved = dir.filePath(c.saved);
        const std::optional<RawImage> file =
            c.depth == 16 ? rawfiles::readTiffFile(saved) : rawfiles::readPngFile(saved);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->width, kWidth);
        ASSERT_EQ(file->height, kHeight);
        EXPECT_EQ(file->depth, c.depth);
        ASSERT_EQ(file->channels, 4);
        const int opaque = c.depth == 16 ? 65535 : 255;
        EXPECT_EQ(file->at(150, 120, 3), opaque) << "Keep";
        EXPECT_EQ(file->at(170, 120, 3), 0) << "Delete";
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(file->at(150, 120, ch), source.at(150, 120, ch)) << "channel " << ch << " kept exactly";
        EXPECT_EQ(handler.cutoutSavedAtChange(), thread.changeCount()) << "nothing unsaved now";

        run(new SvCmdSelect(&model, verticalStroke(100, 100, 110), 15, SvPixelStatus::Keep, SvSelectMode::Exact, 0));
        EXPECT_LT(handler.cutoutSavedAtChange(), thread.changeCount()) << "one more stroke is unsaved again";
    }
}

} // namespace
