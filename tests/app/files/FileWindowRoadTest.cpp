// The file road through the main window on the real engine: a 16-bit PNG cut of a photograph
// opened by the dialog and analysed by the window, Keep and Delete strokes, the cut-out,
// "Save As..." as a 16-bit TIFF; then the unsaved-changes question follows the saves: none
// after a save, back after one more stroke, and closing after "&Save" gives exit code 2.

#include "FileWindowRoad.h"

#include "io/CutoutFileNames.h"
#include "model/FileHandler.h"
#include "model/SegmentationStuff.h"

namespace {

namespace file_window_road_test {

using namespace fileroads;
using rawfiles::RawImage;

TEST_F(FileWindowRoad, SavedCutoutClosesWithoutAskingUntilTheNextStroke)
{
    const auto photo = roadPhoto();
    TESSARO_REQUIRE_PHOTO(photo);
    const RawImage source = fileroads::photoSamples(*photo, 16);
    const QString path = dir.filePath("cut.png");
    ASSERT_TRUE(rawfiles::writePngFile(path, source));
    KwModel& model = *KwModel::instance();
    FileHandler& files = *window->fileHandler();

    dialogs.answers = {{path, {}}};
    files.fileOpenSlot(); // nothing to lose yet: no question
    ASSERT_TRUE(waitUntil([&] { return model.segmentation()->hasSegmentation(); }, 120000));
    ASSERT_TRUE(waitForIdle(thread()));
    ASSERT_EQ(model.sourceImage()->pixelType(), SvPixelType::Rgba16);
    Brushing::setBrushSize(8);
    stroke(150, SvPixelStatus::Keep);
    stroke(170, SvPixelStatus::Delete);
    window->generateMaskSlot();
    ASSERT_TRUE(waitForIdle(thread()));

    dialogs.answers = {{dir.filePath("cut"), exportFileFilters().split(";;")[1]}};
    files.fileSaveAsSlot();
    ASSERT_TRUE(waitForIdle(thread()));
    const std::optional<RawImage> file = rawfiles::readTiffFile(dir.filePath("cut.tif"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->depth, 16);
    ASSERT_EQ(file->channels, 4);
    EXPECT_EQ(file->at(150, 120, 3), 65535) << "Keep";
    EXPECT_EQ(file->at(170, 120, 3), 0) << "Delete";
    EXPECT_TRUE(window->confirmDiscardChanges("Unsaved changes"));
    EXPECT_EQ(app->exitCode(), 2) << "saved: nothing would be lost";
    EXPECT_TRUE(prompter.messages.empty());

    stroke(100, SvPixelStatus::Keep);
    prompter.messageAnswers = {{QMessageBox::Cancel, false}};
    window->close();
    QTest::qWait(0);
    ASSERT_TRUE(window) << "Cancel keeps the window";
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Unsaved changes");

    files.fileSaveSlot(); // the same file again, no dialog
    EXPECT_EQ(dialogs.requests.size(), 2u);
    window->close();
    ASSERT_TRUE(waitUntil([this] { return window.isNull(); }, 60000));
    EXPECT_EQ(prompter.messages.size(), 1u) << "closed without asking";
    EXPECT_EQ(app->exitCode(), 2);
}

} // namespace file_window_road_test

} // namespace
