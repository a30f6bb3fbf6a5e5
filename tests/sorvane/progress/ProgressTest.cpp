/*
 * Drives the progress callback chain with a clock moved by hand, so throttling, cancellation and
 * the final report can be checked without waiting. A reported fraction passes through the range
 * that maps it to the whole run, then through the in-progress object, which drops reports that
 * follow too closely and turns the callback's answer into an exception. The fixture's tests share
 * the clock value, the recorded percents and the callback's answer, which are reset before each
 * test. Tests that count reports must clear the record between objects, because a destructor may
 * add a final 100.
 */
#include "progress/Clock.h"
#include "progress/ProgressRange.h"
#include "progress/SvExCancel.h"
#include "progress/SvInProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sorvane {
namespace {

// A manual clock in milliseconds and a recording callback.
std::int64_t gNowMs = 0;
std::int64_t fakeNow() { return gNowMs; }

std::vector<int> gCalls;
// Returned by every recorded call; 0 lets the operation go on, 2 asks it to stop.
int gAnswer = 0;
int recordingCallback(std::uint8_t percent, int userWord)
{
    EXPECT_EQ(userWord, 0);
    gCalls.push_back(percent);
    return gAnswer;
}

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNowMs = 1000;
        gCalls.clear();
        gAnswer = 0;
        // 1000 ticks make one second, so each step of gNowMs counts as a millisecond.
        ProgressClock::setForTesting(&fakeNow, 1000);
    }
    void TearDown() override { ProgressClock::setForTesting(nullptr, 0); }
};

TEST_F(ProgressTest, ThrottlesToMoreThanATenthOfASecond)
{
    SvInProgress p(&recordingCallback, true, "Select");
    gNowMs += 10;
    p.progress(0.3f, "");
    gNowMs += 10;
    p.progress(0.6f, "");
    EXPECT_TRUE(gCalls.empty());

    gNowMs += 80;   // 100 ms since construction: not more than 0.1 s
    p.progress(0.65f, "");
    EXPECT_TRUE(gCalls.empty());
    gNowMs += 1;
    // 101 ms have passed, so this one goes through. The dropped 30, 60 and 65 are not sent later.
    p.progress(0.7f, "");
    EXPECT_EQ(gCalls, (std::vector<int>{70}));

    gNowMs += 5;
    p.progress(1.0f, "");   // exactly 1.0 always reaches the callback
    EXPECT_EQ(gCalls, (std::vector<int>{70, 100}));
}

TEST_F(ProgressTest, PercentTruncatesAndOutOfRangeFractionsAreClamped)
{
    struct Case { float fraction; int percent; };
    // The percent is cut, not rounded: 0.555 gives 55.5 and so 55, and 0.999 gives 99.
    const Case cases[] = {{0.999f, 99}, {0.5f, 50}, {0.0f, 0}, {-3.0f, 0}, {7.5f, 100}, {0.555f, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        gCalls.clear();
        SvInProgress p(&recordingCallback, false, "t");
        gNowMs += 200;
        p.progress(c.fraction, "");
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0], c.percent);
        p.setActive(false);
    }
}

TEST_F(ProgressTest, NaNFractionReportsNothing)
{
    {
        SvInProgress p(&recordingCallback, true, "t");
        // Well past the throttle, so the silence can only come from the NaN.
        gNowMs += 500;
        p.progress(std::numeric_limits<float>::quiet_NaN(), "");
        EXPECT_TRUE(gCalls.empty());
    }
    EXPECT_TRUE(gCalls.empty());   // NaN is not below 1: no completion report either
}

TEST_F(ProgressTest, StopAnswerCancelsOnceWhenCancellable)
{
    gAnswer = 2;
    {
        SvInProgress p(&recordingCallback, true, "Select");
        gNowMs += 200;
        EXPECT_THROW(p.progress(0.2f, ""), SvExCancel);
        EXPECT_TRUE(p.cancelled());
        // Moves past the throttle again, so 40 is still sent although its stop answer no longer
        // throws.
        gNowMs += 200;
        EXPECT_NO_THROW(p.progress(0.4f, ""));   // ignored after the cancellation
    }
    EXPECT_EQ(gCalls, (std::vector<int>{20, 40}));   // nothing sent on destruction

    gCalls.clear();
    {
        // The same stop answer has no effect here, so the operation counts as unfinished and the
        // destructor adds 100.
        SvInProgress p(&recordingCallback, false, "Undo");
        gNowMs += 200;
        EXPECT_NO_THROW(p.progress(0.2f, ""));
    }
    EXPECT_EQ(gCalls, (std::vector<int>{20, 100}));
}

TEST_F(ProgressTest, DestructorReportsCompletionUnlessSkipped)
{
    { SvInProgress p(&recordingCallback, true, "t"); }
    EXPECT_EQ(gCalls, (std::vector<int>{100}));

    gCalls.clear();
    {
        SvInProgress p(&recordingCallback, true, "t");
        // No time has passed since construction; the value 1.0 alone gets it past the throttle.
        p.progress(1.0f, "");
    }
    EXPECT_EQ(gCalls, (std::vector<int>{100}));   // already at 1: not again

    gCalls.clear();
    gAnswer = 2;
    {
        SvInProgress p(&recordingCallback, true, "t");
        p.progress(0.5f, "");   // throttled, no stop seen
    }
    EXPECT_EQ(gCalls, (std::vector<int>{100}));   // the final report can not throw

    gCalls.clear();
    {
        SvInProgress p(&recordingCallback, true, "t");
        p.setActive(false);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ProgressTest, CallbackExceptionsPassThrough)
{
    auto throwing = [](std::uint8_t, int) -> int { throw 42; };
    // The plus turns the captureless lambda into a plain function pointer. p is destroyed after
    // the throw, so its destructor must not let a second exception out.
    SvInProgress p(+throwing, true, "t");
    EXPECT_THROW(p.progress(1.0f, ""), int);
}

TEST_F(ProgressTest, NoCallbackRunsToTheEnd)
{
    SvInProgress p(nullptr, true, "t");
    gNowMs += 500;
    EXPECT_NO_THROW(p.progress(0.5f, ""));
    EXPECT_FLOAT_EQ(p.fraction(), 0.5f);
}

// Records every fraction it is given.
struct ProgressRecorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    void progress(float f, const std::string&) override { fractions.push_back(f); }
};

TEST(ProgressRange, SplitsInSinglePrecision)
{
    ProgressRecorder r;
    ProgressRange root(&r);
    // Constructing the root reports 0 at once.
    ASSERT_EQ(r.fractions, (std::vector<float>{0.0f}));

    // Splitting moves the root to 0.95 straight away, before the child has reported anything.
    ProgressRange child = root.split(0.95f);
    EXPECT_EQ(child.start(), 0.0f);
    EXPECT_EQ(child.end(), 0.95f);
    EXPECT_EQ(root.current(), 0.95f);
    // Half of the child's 0 to 0.95 is 0.475 overall.
    child.progress(0.5f);
    EXPECT_EQ(r.fractions.back(), 0.475f);

    ProgressRange rest = root.split(1.0f);   // from the present position on
    EXPECT_EQ(rest.start(), 0.95f);
    EXPECT_EQ(rest.end(), 1.0f);

    // Nested weights are computed as float products, not in double.
    ProgressRange a = child.split(0.3f);
    // The child stands at 0.5, so a starts at 0.475. The split fraction counts from the child's
    // start, not from its position, so a ends at 0.3 * 0.95 = 0.285. The exact comparison needs
    // the same float formula.
    const float s = 0.5f, x = 0.3f;
    EXPECT_EQ(a.start(), (1.0f - s) * 0.0f + s * 0.95f);
    EXPECT_EQ(a.end(), (1.0f - x) * 0.0f + x * 0.95f);
}

TEST(ProgressRange, WithoutTargetReportsNothing)
{
    ProgressRange none;
    // Splitting a range without a target gives a child without one, so callers need no null check.
    ProgressRange child = none.split(0.5f);
    EXPECT_NO_THROW(child.progress(0.7f));
    EXPECT_EQ(child.target(), nullptr);
}

TEST(ProgressRange, CancellationReachesTheKernel)
{
    auto stop = [](std::uint8_t, int) { return 2; };
    // The manual clock is not set here, so the first report must follow construction within 0.1 s
    // to be dropped.
    SvInProgress p(+stop, true, "Select");
    ProgressRange root(&p);
    ProgressRange first = root.split(0.5f);
    EXPECT_NO_THROW(first.progress(1.0f));   // 0.5 overall, within the throttle: not seen
    ProgressRange last = root.split(1.0f);
    EXPECT_THROW(last.progress(1.0f), SvExCancel);   // exactly 1.0 reaches the callback
}

TEST(OperationProgress, TableResolvesCallbacks)
{
    auto app = [](std::uint8_t, int) { return 0; };
    auto client = [](std::uint8_t, int) { return 0; };
    SvSetApplicationProgressCallback(+app);

    ProgressSettings select = progressSettingsFor(Operation::Select, +client);
    EXPECT_EQ(select.callback, +client);
    EXPECT_TRUE(select.cancellable);
    EXPECT_STREQ(select.title, "Select");

    // Undo takes the application's callback even when a client callback is passed.
    ProgressSettings undo = progressSettingsFor(Operation::Undo, +client);
    EXPECT_EQ(undo.callback, +app);
    EXPECT_FALSE(undo.cancellable);

    // These stay without a callback although the application's is registered.
    EXPECT_EQ(progressSettingsFor(Operation::ScaleImage).callback, nullptr);
    EXPECT_EQ(progressSettingsFor(Operation::PullStatusFromParent).callback, nullptr);
    EXPECT_STREQ(progressSettingsFor(Operation::PushStatusToParent).title, "SetStatus");
    // The registration outlives the test, so it is taken back here.
    SvSetApplicationProgressCallback(nullptr);
}

TEST(CheckpointMessage, Format)
{
    // The line break and the trailing space belong to the format.
    EXPECT_EQ(checkpointMessage("sorvane/include/watershed/Watershed", 123, "Watershed first"),
              "sorvane/include/watershed/Watershed: 123:\n(before [Watershed first]): ");
}

} // namespace
} // namespace sorvane
