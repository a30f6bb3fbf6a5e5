// The dirty rectangle after a status operation that was stopped at its last report: the
// next operation publishes only what it changed itself.
#include <progress/Clock.h>

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace facadeseq {
namespace {

std::atomic<std::int64_t> gTicks{0};
std::int64_t steppingClock() { return gTicks.fetch_add(1); }   // a second per reading

int gStopAt = -1;   // the report answered with 2
int gReports = 0;
int stopAtReport(std::uint8_t, int) { return gReports++ == gStopAt ? 2 : 0; }

class DirtyRectangleTest : public ::testing::Test {
protected:
    DirtyRectangleTest() : pixels(32 * 24 * 4, 255)
    {
        sorvane::ProgressClock::setForTesting(&steppingClock, 1);
        SvSetApplicationProgressCallback(&stopAtReport);
        library = SvInit();
        session = SvBeginSession(library, 32, 24, 128, 1, pixels.data());
        image = SvNewStatusImage(library, 32, 24, 128, 1, pixels.data());
    }
    ~DirtyRectangleTest() override
    {
        SvFinish(library);
        SvSetApplicationProgressCallback(nullptr);
        sorvane::ProgressClock::setForTesting(nullptr, 0);
    }

    // Sets a block of Keep bytes; the application's progress function stops at report stop.
    int setKeep(int x, int y, int width, int height, int stop)
    {
        std::vector<std::uint8_t> bytes(std::size_t(width) * height, 2);
        const SvStatusRecord block{x, y, width, height, width, 0, bytes.data()};
        gReports = 0;
        gStopAt = stop;
        const int code = SvSetStatus(image, session, &block);
        gStopAt = -1;
        return code;
    }

    std::vector<std::uint8_t> pixels;
    SvLibrary* library = nullptr;
    SvSession* session = nullptr;
    SvImage* image = nullptr;
};

TEST_F(DirtyRectangleTest, ACancelledSetStatusLeavesNothingForTheNextRectangle)
{
    ASSERT_NE(image, nullptr);
    // Report 0 opens the operation, report 1 comes after the rectangle is published.
    ASSERT_EQ(setKeep(18, 12, 4, 6, 1), SvResult::Cancelled);
    EXPECT_EQ(static_cast<const std::uint8_t*>(image->data)[12 * image->rowBytes + 18], 1);   // taken back
    ASSERT_EQ(setKeep(2, 1, 3, 2, -1), SvResult::Ok);
    EXPECT_EQ(session->dirtyX, 2);
    EXPECT_EQ(session->dirtyY, 1);
    EXPECT_EQ(session->dirtyWidth, 3);
    EXPECT_EQ(session->dirtyHeight, 2);
}

} // namespace
} // namespace facadeseq
