/*
 * Checks the masks that shapes render for the engine and what PixelState does with them
 * afterwards. PixelState renders a mask on first request, keeps it, and publishes the same bytes
 * through an SvStatusRecord. Later the mask can take over statuses from a status image, and pass
 * them to another shape's mask. The first tests run at divisors 1, 2 and 4, the capture tests at
 * divisor 1, where image and mask pixels match.
 */
#include "support/ShapeTestDocument.h"

#include "model/PixelState.h"
#include "model/Polygon.h"
#include "model/Rectangle.h"

#include <gtest/gtest.h>

namespace {

// With no pen the mask holds the filled area alone; a pen would widen it and upset the exact sizes
// checked below.
const QPen kNoPen(Qt::NoPen);
const QBrush kFill(Qt::SolidPattern);

// A 96 x 64 image; the rectangle (8, 8, 24, 16) lies on the grid of every divisor.
class RenderAtDivisor : public testing::TestWithParam<int> {
protected:
    ShapeTestDocument doc{96, 64, GetParam()};
    int d = GetParam();
};

TEST_P(RenderAtDivisor, MaskIsTheBoundsInWorkspacePixelsWithAOnePixelMargin)
{
    Rectangle rect(false, {8, 8});
    rect.setCorner({32, 24});
    const QImage& mask = rect.pixelState().image(rect, kNoPen, kFill);

    ASSERT_FALSE(mask.isNull());
    EXPECT_EQ(mask.format(), QImage::Format_Indexed8);
    // The indexes 0 to 8 must all have a colour, since capturing later writes classes up to 8 into
    // this image.
    EXPECT_EQ(mask.colorCount(), 9);
    // At divisor 2 the offset is 8 / 2 - 1 = 3 and the size is 24 / 2 + 2 = 14 by 16 / 2 + 2 = 10.
    EXPECT_EQ(mask.offset(), QPoint(8 / d - 1, 8 / d - 1));
    EXPECT_EQ(mask.size(), QSize(24 / d + 2, 16 / d + 2));
    const QRect covered(8 / d, 8 / d, 24 / d, 16 / d);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            ASSERT_EQ(mask.pixelIndex(x, y), covered.contains(mask.offset() + QPoint(x, y)) ? 1 : 0)
                << x << "," << y;

    const SvStatusRecord& record = rect.pixelState().record(rect, kNoPen, kFill);
    EXPECT_EQ(record.x, mask.offset().x());
    EXPECT_EQ(record.y, mask.offset().y());
    EXPECT_EQ(record.width, mask.width());
    // The record points at the mask's own bytes, so it is valid only as long as the state keeps
    // that mask.
    EXPECT_EQ(record.data, mask.constBits());
}

TEST_P(RenderAtDivisor, NoMaskOffTheImageOrWithoutAPixelCentre)
{
    ts::Polygon off({-40, -40}, true);
    off.addPoint({-20, -40});
    off.addPoint({-20, -20});
    EXPECT_TRUE(off.render(kNoPen, kFill).isNull());

    // At most a quarter of a workspace pixel, away from every pixel centre.
    ts::Polygon sliver({8.1 * d, 8.1 * d}, true);
    sliver.addPoint({8.3 * d, 8.1 * d});
    sliver.addPoint({8.2 * d, 8.3 * d});
    EXPECT_TRUE(sliver.render(kNoPen, kFill).isNull());
    EXPECT_TRUE(sliver.pixelState().image(sliver, kNoPen, kFill).isNull());
    // A shape without a mask shows as a null data pointer, which callers can test before opening a
    // sub-session.
    EXPECT_EQ(sliver.pixelState().record(sliver, kNoPen, kFill).data, nullptr);
}

TEST_P(RenderAtDivisor, TheMaskIsRenderedOnceAndKeepsTheFirstGeometry)
{
    Rectangle rect(false, {8, 8});
    rect.setCorner({32, 24});
    // Held by value, so the first size survives even if the state were to replace its mask.
    const QImage first = rect.pixelState().image(rect, kNoPen, kFill);
    rect.setCorner({80, 60});
    // A second rendering would be 72 / d + 2 pixels wide instead of 24 / d + 2. A new geometry
    // therefore needs a fresh PixelState.
    EXPECT_EQ(rect.pixelState().image(rect, kNoPen, kFill).size(), first.size());
}

INSTANTIATE_TEST_SUITE_P(Divisors, RenderAtDivisor, testing::Values(1, 2, 4));

// A 10 x 6 status image of the classes in a pattern, its bytes readable as text.
QImage statusImage(const char* rows)
{
    // The text must hold at least 60 digits. Rows are written through scanLine because QImage pads
    // each to a multiple of four bytes, 12 here for 10 pixels.
    QImage status(10, 6, QImage::Format_Indexed8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            status.scanLine(y)[x] = uchar(rows[y * 10 + x] - '0');
    return status;
}

// Status bytes carry flags (16, 32) above the class; only the class is captured.
const char* kStatuses = "1111222244"
                        "1111222244"
                        "1888222244"
                        "1888222244"
                        "1111111111"
                        "1111111111";

class PreviewRecord : public testing::Test {
protected:
    ShapeTestDocument doc{10, 6, 1};
    const QImage status = statusImage(kStatuses);
};

TEST_F(PreviewRecord, StatusesAreTakenAndTheRecordFollowsTheWrittenBits)
{
    Rectangle rect(false, {1, 1});
    rect.setCorner({9, 4});
    PixelState& state = rect.pixelState();
    // QImage shares its bytes between copies. With this second owner, writing into the mask must
    // move it to new memory, and the record has to follow.
    const QImage shared = state.image(rect, kNoPen, kFill); // a second owner of the bits
    EXPECT_TRUE(state.statusesDiffer(status));

    QImage flagged = status;
    // The byte is 34, but only the class 2 may reach the mask.
    flagged.scanLine(1)[5] = 2 | 32; // Keep, protected
    state.takeStatuses(flagged);

    // Fetched again after the capture, since the bytes are no longer where they were.
    const QImage& mask = state.image(rect, kNoPen, kFill);
    EXPECT_NE(mask.constBits(), shared.constBits());
    EXPECT_EQ(state.record(rect, kNoPen, kFill).data, mask.constBits());
    EXPECT_TRUE(state.captured());
    EXPECT_EQ(mask.pixelIndex(QPoint(5, 1) - mask.offset()), 2);
    EXPECT_EQ(mask.pixelIndex(QPoint(2, 2) - mask.offset()), 8);
    EXPECT_EQ(mask.pixelIndex(QPoint(8, 3) - mask.offset()), 4);
    // The status image has 1 at this place, so a 0 shows that capturing skips pixels outside the
    // patch.
    EXPECT_EQ(mask.pixelIndex(0, 0), 0); // the margin stays outside
    // The capture came from the flagged image, yet the plain one counts as equal: the comparison
    // ignores flags too.
    EXPECT_FALSE(state.statusesDiffer(status));

    QImage changed = status;
    // This pixel is inside the patch and was 8, so one changed class is enough to differ.
    changed.scanLine(3)[3] = 2;
    EXPECT_TRUE(state.statusesDiffer(changed));
}

TEST_F(PreviewRecord, StatusesAreCopiedOnlyWhereBothMasksHoldThePatch)
{
    Rectangle first(false, {1, 1});
    first.setCorner({5, 4});
    Rectangle second(false, {3, 0});
    second.setCorner({9, 3});
    PixelState& a = first.pixelState();
    PixelState& b = second.pixelState();
    // Both masks are rendered first, since statuses can only be placed where a mask already marks
    // the patch.
    a.image(first, kNoPen, kFill);
    const QImage before = b.image(second, kNoPen, kFill);
    a.takeStatuses(status);
    a.copyStatusesInto(b);

    const QImage& mask = b.image(second, kNoPen, kFill);
    EXPECT_EQ(b.record(second, kNoPen, kFill).data, mask.constBits());
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint at = mask.offset() + QPoint(x, y);
            // The patches overlap in columns 3 to 4 and rows 1 to 2, four pixels in all. Elsewhere
            // the second mask must keep its old values.
            const bool inBoth = QRect(1, 1, 4, 3).contains(at) && QRect(3, 0, 6, 3).contains(at);
            const int expected = inBoth ? kStatuses[at.y() * 10 + at.x()] - '0' : before.pixelIndex(x, y);
            ASSERT_EQ(mask.pixelIndex(x, y), expected) << at.x() << "," << at.y();
        }
    // Receiving copied statuses does not count as a capture of its own, as the copy may cover only
    // part of the patch.
    EXPECT_FALSE(b.captured());
}

TEST_F(PreviewRecord, BlendSettingsDifferUntilStoredAndAfterAChange)
{
    // Blend settings are kept apart from the mask, so a state that has rendered nothing can store
    // them.
    PixelState state;
    const QVariantMap settings{{"blendRatio_", 0.5}};
    EXPECT_TRUE(state.blendSettingsDiffer(settings));
    state.storeBlendSettings(settings);
    EXPECT_FALSE(state.blendSettingsDiffer(settings));
    EXPECT_TRUE(state.blendSettingsDiffer(QVariantMap{{"blendRatio_", 0.25}}));
}

} // namespace
