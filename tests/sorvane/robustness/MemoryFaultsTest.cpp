// Memory safety through the facade: failed allocations anywhere in an analysis, views that
// must never be written through, floods that must end, images of another library, client
// buffers freed after the call that read them, and what a dead library still frees.

#include "../AnalysisDigests.h"
#include "../CallDeadline.h"
#include "../session/SessionFixture.h"
#include "sorvane/FailingAllocator.h"

#include "core/FaultInjection.h"
#include "core/LiveHandles.h"
#include "pool/ProcessorCount.h"
#include "progress/Clock.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace memory_faults_test {

using namespace sorvane;
using namespace sorvane::testing;

namespace {

int noProgress(std::uint8_t, int) { return 0; }

// Left half black, right half white, and a grey square across the border: a few objects.
ClientImage structuredImage(int w, int h)
{
    ClientImage image(w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            std::uint32_t& p = image.pixels[std::size_t(r) * w + c];
            if (c >= w / 2)
                p = 0xFFFFFFFFu;
            if (r >= h / 4 && r < h / 2 && c >= w / 3 && c < 2 * w / 3)
                p = 0xFF808080u;
        }
    return image;
}

// A library and one session over image; finished on destruction.
struct OwnSession {
    SvLibrary* library = SvInit();
    SvSession* session = nullptr;
    explicit OwnSession(ClientImage& image)
    {
        session = SvBeginSession(library, image.width, image.height, 4 * image.width, 1, image.data());
        EXPECT_NE(session, nullptr);
    }
    ~OwnSession() { SvFinish(library); }
};

// Every report passes the progress throttle: a second passes between two readings.
std::atomic<std::int64_t> gTicks{0};
std::int64_t steppingClock() { return gTicks += 1000; }

// The allocations counted when the gate reports 90 %, just before the outlines are
// collected; -1 until then.
std::atomic<long> gOutlineStart{-1};
int noteOutlineStart(std::uint8_t percent, int)
{
    if (percent >= 90 && gOutlineStart < 0)
        gOutlineStart = allocationsSoFar();
    return 0;
}

// Fails the n-th allocation of a first analysis, for every n it makes on the given threads.
// A failure in the phases gives 3 (or 0 where it was absorbed), the library stays usable
// and the next analysis gives the results of an undisturbed one. A failure while collecting the outlines lies outside
// the guarded region by design: 4, and the library is dead.
void sweepFirstAnalysis(AllocationThreads threads)
{
    ProgressClock::setForTesting(&steppingClock, 1000);
    ClientImage image = structuredImage(32, 24);
    long allocations = 0;
    AnalysisDigests undisturbed;
    {
        OwnSession own(image);
        allocations =
            countAllocations(threads, [&] { EXPECT_EQ(SvAnalyseImage(own.session, &noProgress), SvResult::Ok); });
        undisturbed = analysisDigests(own.session);
    }
    ASSERT_GT(allocations, 100);
    // The slow builds take every fourth point; worker allocations vary in order anyway.
    const long step = tessaro::testsupport::kSlowBuild ? 4 : 1;
    for (long n = 0; n < allocations; n += step) {
        SCOPED_TRACE(n);
        OwnSession own(image);
        gOutlineStart = -1;
        int code = 0;
        {
            // A failure on the count's thread must still let the partition's wait go.
            const CallDeadline deadline("an analysis with a failed allocation", CallDeadline::kAnalysis);
            armAllocationFailure(n, threads);
            code = SvAnalyseImage(own.session, &noteOutlineStart);
            disarmAllocationFailure();
        }
        if (allocationFailed() && gOutlineStart >= 0 && n >= gOutlineStart) {
            ASSERT_EQ(code, SvResult::Failure);
            ASSERT_EQ(SvAnalyseImage(own.session, &noProgress), SvResult::LibraryDead);
            continue;
        }
        if (allocationFailed()) {
            ASSERT_TRUE(code == SvResult::OutOfMemory || code == SvResult::Ok) << "code " << code;
        }
        ASSERT_EQ(SvAnalyseImage(own.session, &noProgress), SvResult::Ok);
        ASSERT_EQ(own.session->segmented, 1);
        expectDigests(analysisDigests(own.session), undisturbed);
        if (::testing::Test::HasFailure())
            break;
    }
    ProgressClock::setForTesting(nullptr, 0);
}

TEST(AnalysisOutOfMemory, EveryFailedEngineThreadAllocationLeavesTheNextAnalysisWorking)
{
    setProcessorCountForTesting(2);
    sweepFirstAnalysis(AllocationThreads::ArmingThread);
    setProcessorCountForTesting(0);
}

TEST(AnalysisOutOfMemory, EveryFailedAllocationOnAnyThreadGivesThree)
{
    setProcessorCountForTesting(2);
    sweepFirstAnalysis(AllocationThreads::Every);
    setProcessorCountForTesting(0);
}

TEST(AnalysisOutOfMemory, AWorkerOutOfMemoryGivesThreeAndTheNextAnalysisMatchesAnUndisturbedOne)
{
    auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 160, 120);
    TESSARO_REQUIRE_PHOTO(photo);
    auto analysed = [&](const std::function<void(SvSession*)>& before) {
        SvLibrary* library = SvInit();
        SvSession* s = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        EXPECT_NE(s, nullptr);
        before(s);
        EXPECT_EQ(SvAnalyseImage(s, &noProgress), SvResult::Ok);
        const AnalysisDigests d = analysisDigests(s);
        SvFinish(library);
        return d;
    };
    const AnalysisDigests undisturbed = analysed([](SvSession*) {});
    // One point in each pool of the analysis; the skips let some items finish first. A
    // cancellation takes the same way back. The count's shards fail on the count's own
    // thread while the cells or the segmentation run on the calling one.
    const struct {
        const char* point;
        int skip;
    } points[] = {{"classifyPlanePair", 1}, {"watershedLevel", 2}, {"histogramPlane", 1}, {"gradientBand", 0}, {"countShard", 1}};
    const struct {
        FaultKind kind;
        int code;
    } kinds[] = {{FaultKind::OutOfMemory, SvResult::OutOfMemory}, {FaultKind::Cancel, SvResult::Cancelled}};
    setProcessorCountForTesting(3);
    for (const auto& k : kinds)
        for (const auto& p : points) {
            SCOPED_TRACE(::testing::Message() << p.point << (k.kind == FaultKind::Cancel ? " cancelled" : " out of memory"));
            const AnalysisDigests after = analysed([&](SvSession* s) {
                const CallDeadline deadline("an analysis with a failing worker", CallDeadline::kAnalysis);
                armFault(p.point, k.kind, p.skip);
                EXPECT_EQ(SvAnalyseImage(s, &noProgress), k.code);
                disarmFault();
                EXPECT_EQ(s->segmented, 0);
            });
            expectDigests(after, undisturbed);
        }
    setProcessorCountForTesting(0);
}

class MemoryFaultsTest : public SessionTest {
protected:
    MemoryFaultsTest() : SessionTest(32, 24) {}
    ~MemoryFaultsTest() override { disarmFault(); }

    void setStatus(int x, int y, int w, int h, std::uint8_t value)
    {
        Block b(x, y, w, h, value);
        ASSERT_EQ(SvSetStatus(status, session, &b.record), SvResult::Ok);
    }
};

TEST_F(MemoryFaultsTest, APreviewedPatchLeavesTheOtherPatchMasksAlone)
{
    ASSERT_EQ(SvAnalyseImage(session, &noProgress), SvResult::Ok);
    setStatus(0, 0, 14, 24, 2);    // Keep
    setStatus(18, 0, 14, 24, 4);   // Delete
    setStatus(14, 0, 4, 24, 8);    // Blend
    std::vector<std::uint8_t> first(16 * 24, 1);
    std::vector<std::uint8_t> second(16 * 24, 0);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 8; ++c)
            second[std::size_t(r) * 16 + c] = 7;
    const std::vector<std::uint8_t> firstBefore = first, secondBefore = second;
    SvPatchBlend patches[2] = {};
    patches[0].mask = SvStatusRecord{0, 0, 16, 24, 16, 0, first.data()};
    patches[1].mask = SvStatusRecord{16, 0, 16, 24, 16, 0, second.data()};
    patches[1].isPreviewed = 1;
    std::vector<std::uint32_t> output(32 * 24, 0);
    const SvImageDescriptor out{32, 24, 4 * 32, 1, output.data()};
    const SvImageDescriptor source{32, 24, 4 * 32, 1, client.data()};
    EXPECT_EQ(SvGenerateMask(nullptr, session, out, source, status, nullptr, 0, 1.0f, 0.5f, patches, 2), SvResult::Ok);
    EXPECT_EQ(first, firstBefore);
    EXPECT_EQ(second, secondBefore);
}

TEST_F(MemoryFaultsTest, FlagEditsOverFlagOnlyPixelsEnd)
{
    ASSERT_EQ(SvAnalyseImage(session, &noProgress), SvResult::Ok);
    // A flag alone on a pixel: the edit's new byte there is 0, which is never applied.
    const struct {
        int mode;
        std::uint8_t flag;
        int statusClass;
    } cases[] = {{3, 32, 2}, {1, 32, 2}, {0, 32, 2}, {2, 32, 2}, {3, 16, 1}, {1, 16, 1}, {0, 16, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " flag " << int(c.flag));
        setStatus(8, 8, 4, 4, c.flag);
        const std::vector<std::uint8_t> before = bytes(status);
        Block stroke(8, 8, 4, 4, c.flag);
        EXPECT_EQ(SvSelect(c.mode, status, session, &stroke.record, c.statusClass, c.flag, 1.0f, nullptr),
                  SvResult::Ok);
        EXPECT_EQ(bytes(status), before);
        setStatus(8, 8, 4, 4, 1);   // back to Unassigned for the next case
    }
}

TEST_F(MemoryFaultsTest, AnImageOfAnotherLibraryIsRefusedWhereverItMeetsASession)
{
    SvLibrary* other = SvInit();
    SvImage* foreign = SvNewStatusImage(other, 32, 24, 4 * 32, 1, client.data());
    ASSERT_NE(foreign, nullptr);
    SvStatusRecord patch{4, 4, 8, 8, 8, 0, nullptr};
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(sub, nullptr);
    Block block(0, 0, 32, 24, 2);
    std::vector<std::uint32_t> output(32 * 24, 0);
    const SvImageDescriptor out{32, 24, 4 * 32, 1, output.data()};
    const SvImageDescriptor source{32, 24, 4 * 32, 1, client.data()};
    const int32_t rectangle[4] = {0, 0, 32, 24};
    const struct {
        const char* name;
        std::function<int(SvImage*)> call;
    } calls[] = {
        {"SvSetStatus", [&](SvImage* i) { return SvSetStatus(i, session, &block.record); }},
        {"SvPullStatusFromParent", [&](SvImage* i) { return SvPullStatusFromParent(i, sub); }},
        {"SvPushStatusToParent", [&](SvImage* i) { return SvPushStatusToParent(i, sub); }},
        {"SvSelect", [&](SvImage* i) { return SvSelect(0, i, session, &block.record, 2, 1, 1.0f, nullptr); }},
        {"SvAutoComplex", [&](SvImage* i) { return SvAutoComplex(i, session, 1.0f, nullptr); }},
        {"SvDespeckleSelection", [&](SvImage* i) { return SvDespeckleSelection(i, session, 2); }},
        {"SvAutoFill", [&](SvImage* i) { return SvAutoFill(i, session, rectangle, 2, 0.0f); }},
        {"SvGenerateMask",
         [&](SvImage* i) { return SvGenerateMask(nullptr, session, out, source, i, nullptr, 0, 1.0f, 0.0f, nullptr, 0); }},
    };
    const std::vector<std::uint8_t> own = bytes(status), theirs = bytes(foreign);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(foreign), SvResult::BadImage);
        EXPECT_EQ(bytes(foreign), theirs);
    }
    EXPECT_EQ(undoCount(session), 0u);
    EXPECT_EQ(undoCount(sub), 0u);
    // The undo step that would have outlived the other library's image.
    ASSERT_EQ(SvFinish(other), SvResult::Ok);
    EXPECT_EQ(SvUndo(session), SvResult::Ok);
    EXPECT_EQ(SvUndo(sub), SvResult::Ok);
    EXPECT_EQ(bytes(status), own);
    // The session's own library's image still goes through.
    EXPECT_EQ(SvSetStatus(status, session, &block.record), SvResult::Ok);
}

TEST_F(MemoryFaultsTest, ASubSessionKeepsItsOwnCopyOfThePatchMask)
{
    auto mask = std::make_unique<std::vector<std::uint8_t>>(8 * 8, 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c <= r; ++c)
            (*mask)[std::size_t(r) * 8 + c] = 1;
    const SvStatusRecord patch{4, 4, 8, 8, 8, 0, mask->data()};
    SvSession* sub = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(sub, nullptr);
    // The client reuses and then frees its buffer once the call is over.
    std::fill(mask->begin(), mask->end(), 0);
    mask.reset();

    ASSERT_EQ(SvPullStatusFromParent(status, sub), SvResult::Ok);
    Block keep(4, 4, 8, 8, 2);
    ASSERT_EQ(SvSetStatus(status, sub, &keep.record), SvResult::Ok);
    ASSERT_EQ(SvPushStatusToParent(status, sub), SvResult::Ok);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 32; ++c) {
            const bool inMask = r >= 4 && r < 12 && c >= 4 && c < 12 && c - 4 <= r - 4;
            ASSERT_EQ(byte(status, r, c), inMask ? 2 : 1) << r << ", " << c;
        }
}

TEST(DeadLibrary, FinishFreesItsSessionsAndImagesAndStillAnswersFive)
{
    ClientImage image = structuredImage(32, 24);
    const struct {
        const char* name;
        std::function<void(SvSession*)> kill;
    } deaths[] = {
        {"out of memory beginning a session",
         [&](SvSession* s) {
             armFault("SvBeginSession", FaultKind::OutOfMemory);
             EXPECT_EQ(SvBeginSession(static_cast<SvInSession*>(s)->library(), 32, 24, 128, 1, image.data()), nullptr);
         }},
        {"an unexpected failure in an analysis",
         [&](SvSession* s) {
             armFault("runImageAnalysis", FaultKind::Other);
             EXPECT_EQ(SvAnalyseImage(s, &noProgress), SvResult::Failure);
         }},
    };
    for (const auto& d : deaths) {
        SCOPED_TRACE(d.name);
        SvLibrary* library = SvInit();
        SvSession* s = SvBeginSession(library, 32, 24, 128, 1, image.data());
        SvImage* st = SvNewStatusImage(library, 32, 24, 128, 1, image.data());
        const SvStatusRecord patch{4, 4, 8, 8, 8, 0, nullptr};
        SvSession* sub = SvBeginSubSession(s, &patch, 1);
        ASSERT_TRUE(s && st && sub);
        d.kill(s);
        disarmFault();
        ASSERT_EQ(SvEndSession(s), SvResult::LibraryDead);

        EXPECT_EQ(SvFinish(library), SvResult::LibraryDead);
        EXPECT_FALSE(LiveHandles::isLive(s, HandleKind::Session));
        EXPECT_FALSE(LiveHandles::isLive(sub, HandleKind::Session));
        EXPECT_FALSE(LiveHandles::isLive(st, HandleKind::Image));
        EXPECT_EQ(SvFinish(library), SvResult::BadLibrary);
        EXPECT_EQ(SvEndSession(s), SvResult::BadSession);
    }
}

} // namespace

} // namespace memory_faults_test
