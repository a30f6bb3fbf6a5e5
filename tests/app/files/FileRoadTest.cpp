// The file road on the real engine, headless, with a plain widget as the window: a cut of a
// photograph opened through the dialog, edge finding, a Keep and a Delete stroke, the cut-out
// saved at the image's depth, and the change counts the unsaved-changes check reads.

#include "support/AppTestSupport.h"
#include "support/ScriptedFileDialogs.h"

#include "FileRoads.h"
#include "settings/SettingsTestSupport.h"

#include "engine/SorvaneThread.h"
#include "io/CutoutFileNames.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

namespace file_road_test {

using namespace fileroads;
using rawfiles::RawImage;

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
    const auto photo = roadPhoto();
    TESSARO_REQUIRE_PHOTO(photo);
    const QStringList filters = exportFileFilters().split(";;");
    struct Case {
        int depth;
        QString filter;
        const char* saved;
    };
    for (const Case& c : {Case{16, filters[1], "cut.tif"}, Case{8, filters[0], "cut.png"}}) {
        SCOPED_TRACE(c.saved);
        const RawImage source = fileroads::photoSamples(*photo, c.depth);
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
        ASSERT_TRUE(waitForIdle(thread));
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

} // namespace file_road_test

} // namespace
