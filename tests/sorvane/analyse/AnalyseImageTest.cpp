#include "../session/SessionFixture.h"

#include "core/FaultInjection.h"
#include "pool/ProcessorCount.h"
#include "progress/Clock.h"
#include "progress/StopRequest.h"
#include "session/SvInSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <mutex>
#include <vector>

namespace analyse_image_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// A second passes between any two readings, so the throttle lets every report through.
std::atomic<std::int64_t> gTicks{0};
std::int64_t steppingClock()
{
    return gTicks += 1000;
}

std::vector<int> gPercents;
int gStopAt = -1;   // stop at this report (0-based), -1 never
int recordPercent(std::uint8_t percent, int userWord)
{
    EXPECT_EQ(userWord, 0);
    gPercents.push_back(percent);
    return int(gPercents.size()) - 1 == gStopAt ? 2 : 0;
}

// Left half black, right half white: two objects with one boundary between them.
class AnalyseImageTest : public SessionTest {
protected:
    AnalyseImageTest() : SessionTest(48, 32)
    {
        for (int r = 0; r < client.height; ++r)
            for (int c = client.width / 2; c < client.width; ++c)
                client.pixels[std::size_t(r) * client.width + c] = 0xFFFFFFFFu;
        ProgressClock::setForTesting(&steppingClock, 1000);
        gPercents.clear();
        gStopAt = -1;
        // Objects (and so outlines) exist only above an "imageTol" of 1.
        EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.5f, 4, 0), SvResult::Ok);
    }
    ~AnalyseImageTest() override
    {
        disarmFault();
        disarmHold();
        ProgressClock::setForTesting(nullptr, 0);
    }

    SvInSession& in(SvSession* s) { return *static_cast<SvInSession*>(s); }
    ClassificationState& state() { return in(session).state(); }

    // Markers the gate's outcome is read from: the partition is rebuilt by every analysis,
    // the feature image only by a full one.
    void plantMarkers()
    {
        state().partition.groupLabels(0, 0) = 777;
        state().featureImage(0, 0)[0] = 201;
    }
    bool partitionRebuilt() { return state().partition.groupLabels(0, 0) != 777; }
    bool featuresRebuilt() { return state().featureImage(0, 0)[0] != 201; }
};

TEST_F(AnalyseImageTest, TwoColourImageIsSegmentedIntoTwoGroupsWithAnOutline)
{
    EXPECT_EQ(session->segmented, 0);
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    EXPECT_EQ(session->segmented, 1);
    EXPECT_EQ(state().groupCount, 2);
    ASSERT_GE(session->outlineCount, 1);
    // The boundary runs down the middle column: every point sits at x = 24.
    const SvOutline& o = session->outlines[0];
    ASSERT_GT(o.n, 1);
    for (int i = 0; i < o.n; ++i)
        EXPECT_NEAR(o.points[2 * i], 24.0f, 1.0f);
    EXPECT_NE(state().partition.groupLabels(0, 0), state().partition.groupLabels(0, 47));
    // The partition (64.8 to 72 %) counts the votes of the seven levels from 64.8 %, builds
    // its labels from 69.84 % and publishes them from 71.7 %, reporting the end of its copy
    // (72 %); then the gate ends at 90 % and the outlines report on their way to 100 %.
    ASSERT_GE(gPercents.size(), 5u);
    EXPECT_EQ(gPercents.front(), 0);
    EXPECT_EQ(gPercents.back(), 100);
    const auto gate = std::find(gPercents.begin(), gPercents.end(), 90);
    ASSERT_NE(gate, gPercents.end()) << ::testing::PrintToString(gPercents);
    EXPECT_EQ(*(gate - 1), 72);
    EXPECT_NE(std::find(gPercents.begin(), gPercents.end(), 69), gPercents.end());
    EXPECT_TRUE(std::any_of(gate, gPercents.end(), [](int p) { return p > 90 && p < 100; }))
        << "the outlines report: " << ::testing::PrintToString(gPercents);
    EXPECT_NE(std::find(gPercents.begin(), gPercents.end(), 64), gPercents.end());
    EXPECT_TRUE(std::is_sorted(gPercents.begin(), gPercents.end())) << ::testing::PrintToString(gPercents);
}

bool gStoppedInOutlines = false;
int stopInTheOutlines(std::uint8_t percent, int)
{
    if (percent <= 90 || percent == 100 || gStoppedInOutlines)
        return 0;
    gStoppedInOutlines = true;
    return 2;
}

TEST_F(AnalyseImageTest, AStopAnsweredWhileTheOutlinesAreCollectedComesTooLate)
{
    // From 90 % the analysis is whole and published: the outlines still move the bar, but a
    // stop answered there is not obeyed (it must not turn into a failed analysis either).
    gStoppedInOutlines = false;
    EXPECT_EQ(SvAnalyseImage(session, &stopInTheOutlines), SvResult::Ok);
    EXPECT_TRUE(gStoppedInOutlines) << "no report between 90 and 100 %";
    EXPECT_EQ(session->segmented, 1);
    EXPECT_GE(session->outlineCount, 1);
    EXPECT_EQ(state().groupCount, 2);
}

TEST_F(AnalyseImageTest, TheFirstPhaseReportsWhileItRunsAndAStopThereEndsIt)
{
    // The per-pixel classification takes the bar from 0 to 7.2 %: on a large image it runs
    // for minutes, so it must report on the way, and a stop answer must reach it there.
    gStopAt = 1; // the first report after the start
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Cancelled);
    ASSERT_EQ(gPercents.size(), 2u);
    EXPECT_LT(gPercents[1], 7);
    EXPECT_NE(state().featureImageState, AnalysisState::kFeatureImageCurrent) << "stopped in the classification";

    gStopAt = -1;
    gPercents.clear();
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    EXPECT_EQ(state().featureImageState, AnalysisState::kFeatureImageCurrent);
    EXPECT_EQ(state().groupCount, 2);
    EXPECT_TRUE(std::any_of(gPercents.begin(), gPercents.end(), [](int p) { return p > 0 && p < 7; }))
        << "the bar moves within the classification: " << ::testing::PrintToString(gPercents);
}

TEST_F(AnalyseImageTest, TheGateRedoesOnlyWhatChangedParametersNeed)
{
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    const int outlines = session->outlineCount;
    const std::vector<float> first(session->outlines[0].points,
                                   session->outlines[0].points + 2 * session->outlines[0].n);

    plantMarkers();
    gPercents.clear();
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    // The gate goes from 0 to 90 % at once; only the outlines are made again, from there.
    ASSERT_GE(gPercents.size(), 3u) << ::testing::PrintToString(gPercents);
    EXPECT_EQ(gPercents[0], 0);
    EXPECT_TRUE(std::all_of(gPercents.begin() + 1, gPercents.end(), [](int p) { return p >= 90; }))
        << ::testing::PrintToString(gPercents);
    EXPECT_EQ(gPercents.back(), 100);
    EXPECT_FALSE(partitionRebuilt());
    EXPECT_FALSE(featuresRebuilt());
    ASSERT_EQ(session->outlineCount, outlines);
    EXPECT_EQ(std::vector<float>(session->outlines[0].points,
                                 session->outlines[0].points + 2 * session->outlines[0].n),
              first);

    plantMarkers();
    in(session).variables().setFraction(0.7f, "featureTol");
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    EXPECT_TRUE(partitionRebuilt());
    EXPECT_FALSE(featuresRebuilt());

    plantMarkers();
    in(session).variables().setFraction(0.3f, "t%");
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    EXPECT_TRUE(partitionRebuilt());
    EXPECT_TRUE(featuresRebuilt());
}

TEST_F(AnalyseImageTest, CancelRestoresParametersAndTheNextAnalysisIsFull)
{
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    const float tolerance = session->edgeTolerance;
    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 0.2f, 4, 0), SvResult::Ok);
    ASSERT_NE(session->edgeTolerance, tolerance);

    gPercents.clear();
    gStopAt = 0;
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Cancelled);
    EXPECT_EQ(session->segmented, 0);
    EXPECT_EQ(session->outlineCount, 0);
    EXPECT_EQ(session->edgeTolerance, tolerance);

    gStopAt = -1;
    plantMarkers();
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    EXPECT_TRUE(featuresRebuilt());
    EXPECT_EQ(session->segmented, 1);
    EXPECT_GE(session->outlineCount, 1);
}

TEST_F(AnalyseImageTest, FailuresGiveTheirCodes)
{
    armFault("runImageAnalysis", FaultKind::OutOfMemory);
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::OutOfMemory);
    EXPECT_EQ(session->segmented, 0);
    disarmFault();
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);

    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 0.9f, 4, 0), SvResult::Ok);
    armFault("runImageAnalysis", FaultKind::Other);
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Failure);
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::LibraryDead);
}

TEST_F(AnalyseImageTest, AWorkerRunningOutOfMemoryGivesOutOfMemory)
{
    // A pool carries a worker's out-of-memory to the starter as std::bad_alloc: 3, and
    // the library stays usable. Any other worker failure is unexpected.
    armFault("classifyPlanePair", FaultKind::OutOfMemory);
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::OutOfMemory);
    EXPECT_EQ(session->segmented, 0);
    disarmFault();
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    armFault("classifyPlanePair", FaultKind::Other);
    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 0.3f, 4, 0x0200), SvResult::Ok);
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Failure);
    disarmFault();
    EXPECT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::LibraryDead);
}

TEST_F(AnalyseImageTest, RestoringTheParametersFailingKillsTheLibrary)
{
    const struct {
        FaultKind kind;
        int code;
    } cases[] = {{FaultKind::OutOfMemory, SvResult::OutOfMemoryFatal}, {FaultKind::Other, SvResult::Failure}};
    for (const auto& c : cases) {
        SvLibrary* lib = SvInit();
        SvSession* s = SvBeginSession(lib, client.width, client.height, 4 * client.width, 1, client.data());
        ASSERT_NE(s, nullptr);
        gPercents.clear();
        gStopAt = 0;
        armFault("restoreAfterFailedAnalysis", c.kind);
        EXPECT_EQ(SvAnalyseImage(s, &recordPercent), c.code);
        disarmFault();
        gStopAt = -1;
        EXPECT_EQ(SvAnalyseImage(s, &recordPercent), SvResult::LibraryDead);
        SvFinish(lib);
    }
}

TEST_F(AnalyseImageTest, SessionChecksAndSharingSubSessions)
{
    EXPECT_EQ(SvAnalyseImage(nullptr, &recordPercent), SvResult::BadSession);
    SvStatusRecord patch{4, 4, 16, 16, 16, 0, nullptr};
    SvSession* shared = SvBeginSubSession(session, &patch, 0);
    SvSession* separate = SvBeginSubSession(session, &patch, 1);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(separate, nullptr);
    EXPECT_EQ(SvAnalyseImage(shared, &recordPercent), SvResult::NoSegmentation);
    ASSERT_EQ(SvAnalyseImage(session, &recordPercent), SvResult::Ok);
    // The shared sub-session sees the parent's partition once the parent is analysed.
    EXPECT_EQ(in(shared).state().groupCount, 2);
    EXPECT_EQ(SvAnalyseImage(separate, &recordPercent), SvResult::Ok);
    EXPECT_EQ(separate->segmented, 1);
}

TEST_F(AnalyseImageTest, APatchMaskClipsTheSegmentLabels)
{
    // Mask bytes set only on the Patch's right half, which straddles the colour boundary.
    Block mask(16, 4, 16, 16, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 8; c < 16; ++c)
            mask.at(r, c) = 1;
    SvSession* masked = SvBeginSubSession(session, &mask.record, 1);
    ASSERT_NE(masked, nullptr);
    ASSERT_EQ(SvSetEdgeDetectionParameters(masked, 0.5f, 4, 0), SvResult::Ok);
    ASSERT_EQ(SvAnalyseImage(masked, &recordPercent), SvResult::Ok);
    const blitz::Array<std::int32_t, 2>& labels = in(masked).state().segmentLabels;
    ASSERT_GT(labels.numElements(), 0);
    int inside = 0;
    for (int r = labels.lbound(0); r <= labels.ubound(0); ++r)
        for (int c = labels.lbound(1); c <= labels.ubound(1); ++c) {
            if (mask.at(r - 4, c - 16) == 0)
                EXPECT_EQ(labels(r, c), -1) << r << "," << c;
            else
                inside += labels(r, c) >= 0;
        }
    EXPECT_GT(inside, 0);
}


// A histogram flood held at its start until the analysis asks the floods to stop, or the test
// lets it go; the held thread looks at the stop between short waits (a stop has no signal
// of its own). The limit only ends a hang: a hold that reaches it fails the test.
struct FloodHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    bool stopSeen = false;
    bool limitReached = false;
    int waitingReports = 0;   // reports in the partition's share while the flood is held
    int releaseAt = -1;       // let the flood go at this many of them (-1 never)
    int stopAt = -1;          // answer 2 at this many of them (-1 never)
};
FloodHold* gHold = nullptr;

void holdFlood(const StopRequest* stop)
{
    std::unique_lock lock(gHold->mutex);
    gHold->holding = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!gHold->released && !(stop != nullptr && stop->requested())) {
        if (std::chrono::steady_clock::now() > limit) {
            gHold->limitReached = true;
            break;
        }
        gHold->changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    gHold->stopSeen = stop != nullptr && stop->requested();
    gHold->holding = false;
}

int reportWhileHeld(std::uint8_t percent, int)
{
    gPercents.push_back(percent);
    std::lock_guard lock(gHold->mutex);
    if (!gHold->holding || percent < 64)
        return 0;
    // The partition's share is 64.8 to 72 %; the clean-up before it ends at 64.8 %.
    EXPECT_LT(percent, 72);
    ++gHold->waitingReports;
    if (gHold->waitingReports == gHold->releaseAt) {
        gHold->released = true;
        gHold->changed.notify_all();
    }
    return gHold->waitingReports == gHold->stopAt ? 2 : 0;
}

// The partition waits for each level's flood, which runs beside the segmentation. While it
// waits it goes on reporting, within its share and never going back, so the bar is not
// silent and a stop answered there ends the analysis (2) with the floods stopped, after
// which an analysis is whole. A partition that waited silently would see neither, and the
// held flood would reach its limit. More waiting reports are asked for than the partition
// has items.
TEST_F(AnalyseImageTest, ThePartitionWaitingForAFloodReportsAndAStopThereEndsIt)
{
    for (const int processors : {1, 3}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(::testing::Message() << processors << " processors, " << (stop ? "stop" : "release"));
            setProcessorCountForTesting(processors);
            FloodHold hold;
            (stop ? hold.stopAt : hold.releaseAt) = 40;
            gHold = &hold;
            gPercents.clear();
            SvSession* fresh = SvBeginSession(library, client.width, client.height, 4 * client.width, 1, client.data());
            ASSERT_NE(fresh, nullptr);
            ASSERT_EQ(SvSetEdgeDetectionParameters(fresh, 0.5f, 4, 0), SvResult::Ok);
            armHold("watershedLevel", &holdFlood);
            const int result = SvAnalyseImage(fresh, &reportWhileHeld);
            disarmHold();
            EXPECT_FALSE(hold.limitReached) << "the partition waited without reporting";
            EXPECT_GE(hold.waitingReports, 40);
            EXPECT_TRUE(std::is_sorted(gPercents.begin(), gPercents.end())) << ::testing::PrintToString(gPercents);
            if (stop) {
                EXPECT_EQ(result, SvResult::Cancelled);
                EXPECT_TRUE(hold.stopSeen) << "the floods were not asked to stop";
                EXPECT_EQ(fresh->segmented, 0);
                gPercents.clear();
                ASSERT_EQ(SvAnalyseImage(fresh, &recordPercent), SvResult::Ok);
            } else {
                EXPECT_EQ(result, SvResult::Ok);
                EXPECT_EQ(gPercents.back(), 100);
            }
            EXPECT_EQ(in(fresh).state().groupCount, 2);
            EXPECT_EQ(SvEndSession(fresh), SvResult::Ok);
            gHold = nullptr;
        }
    }
    setProcessorCountForTesting(0);
}

} // namespace

} // namespace analyse_image_test
