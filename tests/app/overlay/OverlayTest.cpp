// The mask overlay against the fake engine's status image: the colours each status byte
// shows, opacity, the trimap, the statuses present, a restored status image waiting for the
// engine, Patch preview marks, that the wrapper keeps reading the engine's own bytes, and
// the copy and its display updated only inside a command's changed rectangle.

#include "support/AppTestSupport.h"
#include "support/FakeSorvane.h"
#include "settings/SettingsTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "model/PixelState.h"
#include "model/Rectangle.h"
#include "model/SegmentationStuff.h"
#include "model/StatusChange.h"
#include "model/SvCmdUndoRedo.h"
#include "support/KwColor.h"
#include "support/PersistentOptions.h"

#include <QAction>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The four channels are compared one by one, so a single channel off by two fails even if the
// others match. The default tolerance of 1 absorbs the rounding of a blended colour to whole
// channel values.
bool near(QRgb actual, QRgb expected, int tolerance = 1)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

// The order is red, green, blue, alpha, whatever the name suggests: qRgba(75, 255, 75, 128) prints
// as 75,255,75,128, which can be read straight against the expected values in the tests.
std::string argb(QRgb c)
{
    return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c)) + "," +
           std::to_string(qAlpha(c));
}

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() { model.setImages(&source, nullptr); }
    // This body runs before any member is destroyed, so the model lets go of source while the
    // engine thread and the fake engine still exist.
    ~OverlayTest() override { model.setImages(nullptr, nullptr); }

    KwStatusArray& overlay() { return *model.statusArray(); }

    /// A fake engine status image of width × height whose bytes fill() chooses.
    SvImage* engineImage(int width, int height, const std::function<uchar(int x, int y)>& fill)
    {
        SvImage* image = fake.makeStatusImage(width, height);
        // The bytes are in place before the image is returned, so a model that is given it
        // afterwards finds finished content on its first scan.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                engineByte(image, x, y) = fill(x, y);
        return image;
    }
    // Writing through this reference changes the engine's memory without telling anyone. The
    // overlay's own copy stays as it was until statusImageUpdated() or a command refreshes it, and
    // several tests rely on that gap.
    static uchar& engineByte(SvImage* image, int x, int y)
    {
        // Rows are rowBytes apart, which need not equal the width, so pixel (12, 6) lies at 6 *
        // rowBytes + 12.
        return static_cast<uchar*>(image->data)[y * image->rowBytes + x];
    }
    /// A 16 × 16 engine image holding every byte value once, value v at (v % 16, v / 16).
    SvImage* everyByte()
    {
        return engineImage(16, 16, [](int x, int y) { return uchar(y * 16 + x); });
    }
    // Meaningful only while an everyByte() image is set, because it turns the value back into that
    // layout's position: 34, which is 2 | 32, is read at (2, 2). The result is the colour table's
    // entry for that byte.
    QRgb shown(int value) const { return model.statusArray()->overlayImage().pixel(value % 16, value / 16); }

    // Returning after the thread is idle lets the caller check the command's effects directly. A
    // timeout is recorded as a failure, but the ASSERT leaves only this helper, so the calling
    // test goes on.
    void run(SorvaneCommand* command)
    {
        thread.submit(command);
        ASSERT_TRUE(waitForIdle(thread, 5000));
    }

    PersistentOptions options; // the default workspace colours
    FakeSorvane fake;
    TsSourceImage source{rampImage(16, 16)};
    KwModel model;
    // Declared last and so destroyed first, while the model and the fake engine that its commands
    // work on are still there.
    SorvaneThread thread;
};

TEST_F(OverlayTest, EachStatusByteShowsItsClassProtectionOrNothing)
{
    model.setStatusImage(everyByte());
    const QRgb keep = shown(SvPixelStatus::Keep);
    const QRgb protection = shown(SvPixelStatus::Protected);
    // At the default opacity the alpha is about half of 255 and a colour's zero channels are
    // lifted to 75. At opacity 100 the same green comes out as 0, 255, 0, as the opacity test
    // below shows.
    EXPECT_TRUE(near(keep, qRgba(75, 255, 75, 128))) << argb(keep);
    EXPECT_TRUE(near(protection, qRgba(255, 255, 255, 128))) << argb(protection); // white keeps its colour
    EXPECT_TRUE(near(shown(SvPixelStatus::Outside), qRgba(255, 255, 255, 128)));
    EXPECT_TRUE(near(shown(SvPixelStatus::Delete), qRgba(255, 75, 75, 128))) << argb(shown(4));
    EXPECT_TRUE(near(shown(SvPixelStatus::Complex), qRgba(75, 75, 255, 128))) << argb(shown(8));

    struct Case {
        int value;
        QRgb expected;
    };
    // Bit 32 wins over the class, so 2 | 32 = 34 shows as protection. Bits 16, 64 and 128 leave
    // the class colour alone, so 2 | 16 | 64 | 128 = 210 still shows as Keep. A lone 1, or low
    // bits that mix classes such as 3 = 1 | 2, is fully transparent.
    const Case cases[] = {
        {2 | 32, protection}, {8 | 32, protection}, {1 | 32, protection}, {2 | 16, keep},
        {2 | 64, keep},       {2 | 128, keep},      {2 | 16 | 64 | 128, keep},
        {1, 0}, {3, 0}, {5, 0}, {6, 0}, {7, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0},
        {1 | 16, 0}, {3 | 64, 0},
    };
    // These comparisons are exact, with no tolerance: the expected colours were read from the same
    // table, so equal meaning must give the identical entry.
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.value), c.expected) << c.value << ": " << argb(shown(c.value));
}

TEST_F(OverlayTest, OpacityZeroHidesTheClassesButTheHighlightKeepsItsShare)
{
    model.setStatusImage(everyByte());
    // The argument is a percentage; 100 further down makes the classes opaque.
    overlay().opacityChanged(0);

    // 18 is Keep with bit 16 and 34 is Keep with the protection bit, so the flagged entries have
    // to vanish along with the plain classes.
    for (int value : {0, 2, 4, 8, 18, 34})
        EXPECT_EQ(qAlpha(shown(value)), 0) << value;
    // Entry 1 of the highlight's colour table carries the tint and entry 0 is the transparent
    // background.
    const QRgb highlight = overlay().highlightImage().color(1);
    // 0.85 * 255 is 216.75, so 216 and 217 both pass.
    EXPECT_NEAR(qAlpha(highlight), 0.85 * 255, 1);
    // The workspace's highlight colour (yellow) before anyone changed it.
    EXPECT_EQ(highlight, KwStatusArray::highlightTint(QColor(255, 255, 0), 0.85, 0));
    EXPECT_EQ(qRed(highlight), 255);
    EXPECT_EQ(qAlpha(overlay().highlightImage().color(0)), 0);

    overlay().opacityChanged(100);
    EXPECT_TRUE(near(shown(SvPixelStatus::Keep), qRgba(0, 255, 0, 255)));
    // The highlight is not held at its 0.85 share: with full opacity it becomes fully opaque too.
    EXPECT_EQ(qAlpha(overlay().highlightImage().color(1)), 255);
}

TEST_F(OverlayTest, ChangedWorkspaceColoursReachTheOverlayAndTheHighlight)
{
    model.setStatusImage(everyByte());
    settingstest::ScriptedPrompter prompter;
    // The answers stand in the order in which the two actions are triggered: orange for the Delete
    // mask, then cyan for the highlight.
    prompter.colourAnswers = {QColor(255, 128, 0), QColor(0, 255, 255)};
    options.colour(PersistentOptions::DeleteMask).action()->trigger();
    options.colour(PersistentOptions::ColorWorkspaceHighlight).action()->trigger();

    // A class colour is the tint with a share of 0, so the opacity of 0.5 alone decides its alpha.
    // The highlight on the next line uses the same function with a share of 0.85.
    EXPECT_EQ(shown(SvPixelStatus::Delete), KwStatusArray::highlightTint(QColor(255, 128, 0), 0, 0.5));
    EXPECT_EQ(overlay().highlightImage().color(1), KwStatusArray::highlightTint(QColor(0, 255, 255), 0.85, 0.5));
    // Keep was not asked about and must come through the rebuilt colours unchanged.
    EXPECT_TRUE(near(shown(SvPixelStatus::Keep), qRgba(75, 255, 75, 128)));
}

TEST_F(OverlayTest, TrimapIsWhiteOnlyForExactlyKeepAndBlackOnlyForExactlyDelete)
{
    model.setStatusImage(everyByte());
    const QImage trimap = overlay().trimap();
    ASSERT_EQ(trimap.size(), QSize(16, 16));
    for (int value = 0; value < 256; ++value) {
        // The whole byte is compared, not its class bits: 34 is Keep with protection and still has
        // to be grey, and so does 36, which is Delete with protection.
        const QRgb expected = value == 2 ? qRgb(255, 255, 255) : value == 4 ? qRgb(0, 0, 0) : qRgb(128, 128, 128);
        ASSERT_EQ(trimap.pixel(value % 16, value / 16), expected) << value;
    }
    // Taking the status image away must leave no stale trimap behind.
    model.setStatusImage(nullptr);
    EXPECT_TRUE(overlay().trimap().isNull());
}

TEST_F(OverlayTest, StatusesPresentStopAtTheFourClassesAndReachTheLastColumn)
{
    QSignalSpy present(&overlay(), &KwStatusArray::statusesPresentChanged);
    // All four classes in the top row, protected rows below: the scan stops before them.
    model.setStatusImage(engineImage(21, 6, [](int x, int y) {
        // The first four pixels are 1, 2, 4 and 8, which add up to 15. The rows below hold 34, and
        // the expected result shows no trace of its bit 32.
        return y == 0 ? uchar(x < 4 ? 1 << x : 0) : uchar(2 | 32);
    }));
    EXPECT_EQ(overlay().statusesPresent(), 15);
    ASSERT_EQ(present.count(), 1);
    EXPECT_EQ(present.at(0).at(0).value<SvPixelStatus::Value>(), 15);

    // Called without a rectangle, this scans again. The signal follows a change of the result, not
    // the scan itself.
    overlay().statusImageUpdated(); // nothing changed: no signal
    EXPECT_EQ(present.count(), 1);

    // A Delete pixel in the last column of a width that is no multiple of eight.
    SvImage* tail = engineImage(21, 6, [](int x, int y) { return uchar(x == 20 && y == 5 ? 4 : 1); });
    // 21 is two groups of eight and five over. The only 4 sits in column 20 of the last row, so a
    // scan that works in groups of eight finds it only if it also reads the remainder of the row.
    model.setStatusImage(tail);
    EXPECT_EQ(overlay().statusesPresent(), 1 | 4);
    EXPECT_EQ(present.at(1).at(0).value<SvPixelStatus::Value>(), 0); // detached from the old image first
    EXPECT_EQ(present.at(2).at(0).value<SvPixelStatus::Value>(), 5);

    model.setStatusImage(nullptr);
    EXPECT_EQ(overlay().statusesPresent(), 0);
    EXPECT_EQ(present.last().at(0).value<SvPixelStatus::Value>(), 0);
    EXPECT_TRUE(overlay().overlayImage().isNull());
    EXPECT_TRUE(overlay().highlightImage().isNull());

    // The struct copy shares tail's pixels and differs in the row length alone: 20 bytes for a row
    // of 21 pixels.
    SvImage broken = *tail; // row bytes shorter than a row: no wrapper, nothing read
    broken.rowBytes = broken.width - 1;
    model.setStatusImage(&broken);
    EXPECT_TRUE(model.statusQImage().isNull());
    EXPECT_TRUE(overlay().overlayImage().isNull());
    // With no image at all, a status query answers 0 instead of reading memory.
    EXPECT_EQ(overlay().statusAt(0, 0), 0);
    EXPECT_TRUE(overlay().trimap().isNull());
}

TEST_F(OverlayTest, ARestoredStatusImageWaitsForTheEngineImage)
{
    model.segmentation()->setSession(fake.makeSession(16, 16));
    const QImage restored = statusBlock(16, 16, 2);
    overlay().setPendingStatus(restored);
    // Waiting first gives a call that was queued too early the time to reach the fake's record, so
    // the empty list below means something.
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_TRUE(fake.calls("SvSetStatus").empty());
    EXPECT_FALSE(overlay().pendingStatus().isNull());

    SvImage* image = fake.makeStatusImage(16, 16);
    // Setting the engine image is what releases the pending status; nothing else is called between
    // here and the check for one SvSetStatus.
    model.setStatusImage(image);
    ASSERT_TRUE(waitForIdle(thread, 5000));
    const auto calls = fake.calls("SvSetStatus");
    ASSERT_EQ(calls.size(), 1u);
    // The call must name the engine's own image by address, not a copy of it.
    EXPECT_EQ(calls[0].arguments.at(0).value<quintptr>(), reinterpret_cast<quintptr>(image));
    EXPECT_EQ(calls[0].arguments.at(4).toInt(), 16); // the record's width
    // The pending image is dropped once it has been handed over, so a later engine image does not
    // get it a second time.
    EXPECT_TRUE(overlay().pendingStatus().isNull());

    overlay().setPendingStatus(restored); // with the engine image present: at once
    ASSERT_TRUE(waitForIdle(thread, 5000));
    EXPECT_EQ(fake.calls("SvSetStatus").size(), 2u);
    EXPECT_TRUE(overlay().pendingStatus().isNull());
}

TEST_F(OverlayTest, AfterCommandsTheWrapperStillReadsTheEngineBytes)
{
    model.segmentation()->setSession(fake.makeSession(13, 7));
    SvImage* image = engineImage(13, 7, [](int, int) { return uchar(1); });
    QImage keptByAListener;
    QObject::connect(&model, &KwModel::statusImageChanged, [&](const QImage* status) {
        // While this copy lives, the pixel data has two holders. A non-const access to the wrapper
        // would then make it detach into a buffer of its own and stop seeing what the engine
        // writes.
        if (status)
            keptByAListener = *status; // a shallow copy of the wrapper
    });
    model.setStatusImage(image);
    ASSERT_FALSE(keptByAListener.isNull());

    overlay().opacityChanged(30); // sets the colour table while the copy is held
    // The last pixel of the 13 x 7 image is used, so the refresh has to reach the far corner.
    engineByte(image, 12, 6) = 4; // the engine writes; undo refreshes the overlay
    run(new SvCmdUndo(&model));
    run(new SvCmdRedo(&model));

    const QImage& wrapper = model.statusQImage();
    // Comparing addresses proves that the wrapper has not detached; comparing contents could not,
    // since a detached copy may hold equal bytes.
    EXPECT_EQ(wrapper.constBits(), image->data);
    EXPECT_EQ(wrapper.bytesPerLine(), image->rowBytes);
    EXPECT_EQ(wrapper.format(), QImage::Format_Indexed8);
    EXPECT_EQ(overlay().statusAt(12, 6), 4);
    EXPECT_EQ(overlay().statusesPresent(), 1 | 4);
    // The overlay, unlike the wrapper, has to own its bytes, which lets it keep the last announced
    // state.
    EXPECT_NE(overlay().overlayImage().constBits(), image->data);

    engineByte(image, 0, 0) = 2; // not yet announced: the overlay copy keeps the old byte
    EXPECT_EQ(overlay().statusAt(0, 0), 1);
    // Each point is one step beyond a different edge; the valid range is 0 to 12 across and 0 to 6
    // down.
    for (QPoint outside : {QPoint(-1, 0), QPoint(13, 0), QPoint(0, 7), QPoint(0, -1)})
        EXPECT_EQ(overlay().statusAt(outside.x(), outside.y()), 0);
}

TEST_F(OverlayTest, AValidPatchPreviewMarksTheEnginePixelsUnderItsMask)
{
    // The boundary between 2 and 4 at column 8 runs through the Patch, so marking is tested over
    // both classes.
    SvImage* image = engineImage(16, 16, [](int x, int) { return uchar(x < 8 ? 2 : 4); });
    model.setStatusImage(image);
    // A rectangle Patch over (6, 10)..(18, 16): its mask runs past the image's right and
    // bottom edges.
    Rectangle rect(false, {6, 10});
    rect.setCorner({18, 16});
    PixelState& preview = rect.pixelState();
    const QImage mask = preview.image(rect, Qt::NoPen, Qt::SolidPattern);
    const QVariantMap blend{{"blendRatioF_", 0.2}};

    EXPECT_FALSE(overlay().markPreviewedPatch(mask, preview, blend)); // no preview yet
    // The preview is accepted after it has both the statuses it was computed from and its blend
    // settings. The check before this has neither, and the one after it differs in the ratio, 0.5
    // against 0.2.
    preview.takeStatuses(overlay().overlayImage());
    preview.storeBlendSettings(blend);
    EXPECT_FALSE(overlay().markPreviewedPatch(mask, preview, QVariantMap{{"blendRatioF_", 0.5}}));

    ASSERT_TRUE(overlay().markPreviewedPatch(mask, preview, blend));
    // The loop covers the whole image, so a mark set outside the Patch fails as surely as a
    // missing one.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The mask's offset is its place in the image. Subtracting it gives the mask's own
            // coordinates, which must be tested against its bounds before pixelIndex() is called.
            const QPoint at = QPoint(x, y) - mask.offset();
            const bool under = mask.rect().contains(at) && mask.pixelIndex(at) != 0;
            ASSERT_EQ((engineByte(image, x, y) & 64) != 0, under) << x << "," << y;
            // Masking with 63 removes bit 64, the mark, and bit 128, and shows that the class
            // below was left as it was.
            ASSERT_EQ(engineByte(image, x, y) & 63, x < 8 ? 2 : 4);
        }
    EXPECT_EQ(model.statusQImage().constBits(), image->data);

    // This pixel held Keep when the statuses were taken. Announcing the change brings it into the
    // overlay copy, which then no longer matches the stored statuses.
    engineByte(image, 7, 12) = 1; // the statuses under the Patch change
    overlay().statusImageUpdated();
    EXPECT_FALSE(overlay().markPreviewedPatch(mask, preview, blend));
}

// The engine bytes 1 everywhere, then 2, 4 or 8 by position: what a command changed.
uchar changedByte(int x, int y)
{
    // The result is never 1, so each pixel differs from its old byte and a missed copy cannot
    // hide. At (3, 2) the sum is 5, the remainder 2 and the byte 8.
    return uchar(2 << ((x + y) % 3));
}

TEST_F(OverlayTest, AChangedRectangleUpdatesTheCopyAndItsDisplayThereOnly)
{
    struct Case {
        const char* name;
        QRect changed;
        QRect expected; // the part inside the 13 x 7 image
    };
    // The partly outside rectangle covers columns -3 to 2 and rows 5 to 13. Inside 13 x 7 that
    // leaves columns 0 to 2 and rows 5 and 6, hence (0, 5, 3, 2).
    const Case cases[] = {
        {"inside", QRect(3, 2, 4, 3), QRect(3, 2, 4, 3)},
        {"the top left corner", QRect(0, 0, 2, 1), QRect(0, 0, 2, 1)},
        {"the right and bottom edges", QRect(9, 4, 4, 3), QRect(9, 4, 4, 3)},
        {"partly outside", QRect(-3, 5, 6, 9), QRect(0, 5, 3, 2)},
        {"wholly outside", QRect(20, 0, 3, 3), QRect()},
        {"empty", QRect(), QRect()},
        {"the whole image", QRect(0, 0, 13, 7), QRect(0, 0, 13, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh image for each case keeps the changes of the previous one out of the comparison.
        SvImage* image = engineImage(13, 7, [](int, int) { return uchar(1); });
        model.setStatusImage(image);
        (void)overlay().overlayDisplay(); // shown before the change
        // The engine bytes change everywhere although only a rectangle is announced. A copy that
        // strays outside the rectangle therefore shows up as a wrong byte.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                engineByte(image, x, y) = changedByte(x, y);
        QSignalSpy changed(&overlay(), &KwStatusArray::statusChanged);
        overlay().statusImageUpdated(c.changed);
        // The signal comes once even for an empty rectangle or one wholly outside.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(overlay().statusesPresent(), 2 | 4 | 8); // the scan reads the whole engine image
        const QImage& copy = overlay().overlayImage();
        // Converting the whole copy afresh gives the reference that the partly updated display has
        // to equal, pixel by pixel.
        const QImage whole = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage& display = overlay().overlayDisplay();
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                EXPECT_EQ(copy.constScanLine(y)[x], c.expected.contains(x, y) ? changedByte(x, y) : 1) << x << "," << y;
                EXPECT_EQ(display.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
            }
    }
}

// Above a million pixels the copy and the conversion run in row bands on several threads.
TEST_F(OverlayTest, ALargeChangeIsCopiedAndConvertedInBandsAsAWholeConversionWould)
{
    // 2100 x 1100 is 2,310,000 pixels, and the changed part, 2098 x 1096, is still about 2.3
    // million.
    constexpr int kWide = 2100;
    constexpr int kHigh = 1100;
    SvImage* image = engineImage(kWide, kHigh, [](int, int) { return uchar(1); });
    model.setStatusImage(image);
    (void)overlay().overlayDisplay();
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x)
            engineByte(image, x, y) = changedByte(x, y);
    // Columns 0 and 2099, rows 0 to 2 and row 1099 stay outside, so each side has a strip that
    // must keep its old bytes.
    const QRect changed(1, 3, kWide - 2, kHigh - 4);
    overlay().statusImageUpdated(changed);
    const QImage& copy = overlay().overlayImage();
    const QImage whole = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage& display = overlay().overlayDisplay();
    // Errors are counted and checked once at the end, which spares millions of assertions and a
    // flood of messages.
    int wrongBytes = 0;
    int wrongPixels = 0;
    for (int y = 0; y < kHigh; ++y) {
        const uchar* row = copy.constScanLine(y);
        for (int x = 0; x < kWide; ++x)
            wrongBytes += row[x] != (changed.contains(x, y) ? changedByte(x, y) : 1);
        // A display pixel takes four bytes, so 8400 bytes are compared per row and any padding is
        // ignored. The count rises by one per differing row, however many pixels are wrong in it.
        wrongPixels += std::memcmp(display.constScanLine(y), whole.constScanLine(y), std::size_t(4) * kWide) != 0;
    }
    EXPECT_EQ(wrongBytes, 0);
    EXPECT_EQ(wrongPixels, 0) << "rows";
}

TEST(StatusChange, OnlySucceededCallsAddTheirRectangleAndAFatalOneAddsEverything)
{
    SvSession session{};
    session.dirtyX = 2;
    session.dirtyY = 3;
    session.dirtyWidth = 4;
    session.dirtyHeight = 5;
    SvSession nothing{};
    // The session's rectangle covers rows 3 to 7, but a height of 6 ends at row 5, so three of its
    // five rows remain: (2, 3, 4, 3).
    const QSize size(10, 6);
    struct Case {
        const char* name;
        std::vector<std::pair<const SvSession*, int>> calls;
        QRect expected;
    };
    // A fatal code gives the whole image even without a session, since nothing is then known about
    // what was touched. With the other error codes the session's rectangle is ignored, and a null
    // session is accepted.
    const Case cases[] = {
        {"none", {}, QRect()},
        {"a call that changed nothing", {{&nothing, SvResult::Ok}}, QRect()},
        {"one call, clipped to the image", {{&session, SvResult::Ok}}, QRect(2, 3, 4, 3)},
        {"taken back or refused", {{&session, SvResult::Cancelled}, {&session, SvResult::OutOfMemory},
                                   {&session, SvResult::NotDone}, {&session, SvResult::NoSegmentation},
                                   {nullptr, SvResult::BadSession}}, QRect()},
        {"a union", {{&session, SvResult::Ok}, {&nothing, SvResult::Ok}, {&session, SvResult::Cancelled}},
         QRect(2, 3, 4, 3)},
        {"the library died", {{&session, SvResult::Ok}, {&session, SvResult::Failure}}, QRect(0, 0, 10, 6)},
        {"memory ran out beyond repair", {{nullptr, SvResult::OutOfMemoryFatal}}, QRect(0, 0, 10, 6)},
    };
    for (const Case& c : cases) {
        StatusChange change;
        for (const auto& [s, code] : c.calls)
            change.add(s, code);
        EXPECT_EQ(change.within(size), c.expected) << c.name;
    }
    StatusChange two;
    SvSession other{};
    other.dirtyX = 8;
    other.dirtyWidth = 1;
    other.dirtyHeight = 1;
    two.add(&session, SvResult::Ok);
    two.add(&other, SvResult::Ok);
    // The union is a bounding rectangle: columns 2 to 5 and column 8 give 2 to 8, rows 3 to 7 and
    // row 0 give 0 to 7, cut at row 5. The gap between the two parts is included.
    EXPECT_EQ(two.within(size), QRect(2, 0, 7, 6));
}

} // namespace
