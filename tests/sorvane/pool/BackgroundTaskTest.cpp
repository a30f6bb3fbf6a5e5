#include "core/EngineErrors.h"
#include "pool/BackgroundTask.h"
#include "progress/SvExCancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

namespace sorvane {
namespace {

// The driver answers by the type of what the background work raised, so the type must
// survive the hand-over.
TEST(BackgroundTask, FinishRaisesWhatTheWorkRaisedWithItsType)
{
    BackgroundTask cancelled([] { throw SvExCancel(); });
    EXPECT_THROW(cancelled.finish(), SvExCancel);
    BackgroundTask outOfMemory([] { throw std::bad_alloc(); });
    EXPECT_THROW(outOfMemory.finish(), std::bad_alloc);
    BackgroundTask failed([] { throw WorkerFailure(); });
    EXPECT_THROW(failed.finish(), WorkerFailure);
}

TEST(BackgroundTask, RunsOnItsOwnThreadAndFinishWaitsForIt)
{
    std::atomic<bool> release{false};
    std::thread::id ranOn;
    int result = 0;
    BackgroundTask task([&] {
        ranOn = std::this_thread::get_id();
        while (!release.load())
            std::this_thread::yield();   // the starter goes on meanwhile
        result = 42;
    });
    release = true;
    task.finish();
    EXPECT_EQ(result, 42);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(BackgroundTask, LeavingWithoutFinishJoinsAndDropsTheFailure)
{
    std::atomic<bool> done{false};
    {
        BackgroundTask task([&] {
            done = true;
            throw std::bad_alloc();
        });
    }
    EXPECT_TRUE(done.load());
}

} // namespace
} // namespace sorvane
