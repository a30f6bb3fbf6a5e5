#include "pool/BandRuns.h"
#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"
#include "progress/SvExCancel.h"
#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <latch>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorvane {
namespace {

using tessaro::testsupport::ForcedProcessors;

// How an instance's workers get their first item: the starter takes it while building the
// worker (the classification pool), or the worker takes it itself (the watershed pool).
enum class FirstItem { Starter, Worker };

// A test instance of the pattern with items highest..0; work(item) may throw. Returns after
// the join, or throws what the starter raises.
template <class Work>
void runCountingPool(WorkerPool& pool, int highest, FirstItem who, Work& work)
{
    pool.reset(highest);
    pool.run(processorCount(), [&](int) {
        const int first = who == FirstItem::Starter ? pool.nextItem() : -2;
        return [&pool, &work, first] {
            for (int item = first == -2 ? pool.nextItem() : first; item != -1; item = pool.nextItem())
                work(item);
        };
    });
}

// Per-item run counts, safe to bump from any worker.
struct ItemLog {
    explicit ItemLog(int items) : runs(static_cast<std::size_t>(items)) {}
    std::vector<std::atomic<int>> runs;
    void operator()(int item) { runs.at(static_cast<std::size_t>(item)).fetch_add(1); }
    int total() const
    {
        int n = 0;
        for (const auto& r : runs)
            n += r.load();
        return n;
    }
};

TEST(ProcessorCount, SystemAnswerIsPositiveAndTestsCanForceIt)
{
    const int system = processorCount();
    EXPECT_GE(system, 1);
    {
        ForcedProcessors forced(8);
        EXPECT_EQ(processorCount(), 8);
    }
    EXPECT_EQ(processorCount(), system);
    setProcessorCountForTesting(-3);
    EXPECT_EQ(processorCount(), system);
}

TEST(WorkerPool, RunsEveryItemExactlyOnce)
{
    for (int workers : {1, 2, 8}) {
        for (int highest : {-1, 0, 2, 6, 200}) {
            for (FirstItem who : {FirstItem::Starter, FirstItem::Worker}) {
                SCOPED_TRACE("workers " + std::to_string(workers) + ", highest " + std::to_string(highest)
                             + (who == FirstItem::Starter ? ", starter takes first" : ", worker takes first"));
                ForcedProcessors forced(workers);
                WorkerPool pool;
                ItemLog log(highest + 1);
                ASSERT_NO_THROW(runCountingPool(pool, highest, who, log));
                for (int i = 0; i <= highest; ++i)
                    EXPECT_EQ(log.runs[static_cast<std::size_t>(i)].load(), 1) << "item " << i;
                EXPECT_EQ(pool.nextItem(), -1);
            }
        }
    }
}

TEST(WorkerPool, StartsExactlyTheGivenNumberOfThreads)
{
    // More workers than items: the surplus workers get -1 and end at once.
    WorkerPool pool;
    pool.reset(2);
    std::atomic<int> bodies{0};
    std::vector<int> firsts;
    ItemLog log(3);
    pool.run(8, [&](int) {
        const int first = pool.nextItem();
        firsts.push_back(first);
        return [&, first] {
            bodies.fetch_add(1);
            for (int item = first; item != -1; item = pool.nextItem())
                log(item);
        };
    });
    EXPECT_EQ(bodies.load(), 8);
    // A running worker may take the next item before the starter does, so only the first
    // hand-out is fixed; surplus workers start with -1.
    ASSERT_EQ(firsts.size(), 8u);
    EXPECT_EQ(firsts[0], 2);
    EXPECT_GE(std::count(firsts.begin(), firsts.end(), -1), 5);
    EXPECT_EQ(log.total(), 3);
}

TEST(WorkerPool, OneWorkerHandsOutFromTheHighestItemDown)
{
    ForcedProcessors forced(1);
    WorkerPool pool;
    std::vector<int> order;
    auto work = [&](int item) { order.push_back(item); };
    runCountingPool(pool, 4, FirstItem::Worker, work);
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(WorkerPool, CancelStopsFurtherItemsAndIsRaisedAfterTheJoin)
{
    {
        SCOPED_TRACE("one worker: the items after the cancelled one never start");
        ForcedProcessors forced(1);
        WorkerPool pool;
        std::vector<int> started;
        auto work = [&](int item) {
            started.push_back(item);
            if (item == 7)
                throw SvExCancel{};
        };
        EXPECT_THROW(runCountingPool(pool, 9, FirstItem::Starter, work), SvExCancel);
        EXPECT_EQ(started, (std::vector<int>{9, 8, 7}));
        EXPECT_TRUE(pool.cancelled());
        EXPECT_EQ(pool.nextItem(), -1);
    }
    for (FirstItem who : {FirstItem::Starter, FirstItem::Worker}) {
        SCOPED_TRACE("eight workers: every item handed out ran to its end, none twice");
        ForcedProcessors forced(8);
        WorkerPool pool;
        ItemLog started(500);
        ItemLog finished(500);
        // Items are handed out downward, so every item below 400 is taken after 400; holding
        // them until the flag is set bounds how many can start: one per other worker.
        auto work = [&](int item) {
            started(item);
            if (item == 400)
                throw SvExCancel{};
            while (item < 400 && !pool.cancelled())
                std::this_thread::yield();
            finished(item);
        };
        EXPECT_THROW(runCountingPool(pool, 499, who, work), SvExCancel);
        for (int i = 0; i < 500; ++i) {
            ASSERT_LE(started.runs[static_cast<std::size_t>(i)].load(), 1);
            if (i != 400) {
                ASSERT_EQ(started.runs[static_cast<std::size_t>(i)].load(), finished.runs[static_cast<std::size_t>(i)].load());
            }
        }
        EXPECT_EQ(started.runs[400].load(), 1);
        EXPECT_LE(started.total(), 100 + 7);
    }
}

TEST(WorkerPool, AWorkerOutOfMemoryIsRaisedAsOutOfMemory)
{
    for (FirstItem who : {FirstItem::Starter, FirstItem::Worker}) {
        ForcedProcessors forced(2);
        WorkerPool pool;
        auto work = [&](int item) {
            if (item == 3)
                throw std::bad_alloc();
        };
        EXPECT_THROW(runCountingPool(pool, 5, who, work), std::bad_alloc);
        EXPECT_TRUE(pool.outOfMemory());
        EXPECT_FALSE(pool.failed());
        EXPECT_FALSE(pool.cancelled());
        // Stopped like a cancelled queue: nothing more is handed out.
        EXPECT_EQ(pool.nextItem(), -1);
    }
}

TEST(WorkerPool, AnyOtherWorkerExceptionBecomesTheFailureText)
{
    struct Case {
        const char* name;
        void (*raise)();
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("boom"); }},
        {"C string", [] { throw "some other text"; }},
        {"int", [] { throw 42; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForcedProcessors forced(2);
        WorkerPool pool;
        auto work = [&](int item) {
            if (item == 3)
                c.raise();
        };
        try {
            runCountingPool(pool, 5, FirstItem::Worker, work);
            ADD_FAILURE() << "no exception";
        } catch (const WorkerFailure& e) {
            EXPECT_STREQ(e.what(), "Unhandled exception in worker thread.");
        } catch (...) {
            ADD_FAILURE() << "wrong exception type";
        }
        EXPECT_TRUE(pool.failed());
        EXPECT_FALSE(pool.cancelled());
    }
}

TEST(WorkerPool, WhenTwoWorkersFailCancellationWinsThenFailureThenOutOfMemory)
{
    enum Raised { Cancel, OutOfMemory, Failure };
    auto raise = [](Raised r) {
        if (r == Cancel)
            throw SvExCancel{};
        if (r == OutOfMemory)
            throw std::bad_alloc();
        throw std::runtime_error("failure");
    };
    const struct {
        Raised first, second, raised;
    } cases[] = {{Cancel, Failure, Cancel}, {Cancel, OutOfMemory, Cancel}, {OutOfMemory, Failure, Failure}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.first) * 10 + int(c.second));
        // Both items are handed out before either throws: each worker holds its item at the
        // barrier, so the other worker must take the second one.
        WorkerPool pool;
        std::barrier bothTaken(2);
        auto work = [&](int item) {
            bothTaken.arrive_and_wait();
            raise(item == 1 ? c.first : c.second);
        };
        pool.reset(1);
        Raised got = OutOfMemory;
        try {
            pool.run(2, [&](int) {
                return [&] {
                    for (int item = pool.nextItem(); item != -1; item = pool.nextItem())
                        work(item);
                };
            });
            ADD_FAILURE() << "no exception";
        } catch (const SvExCancel&) {
            got = Cancel;
        } catch (const std::bad_alloc&) {
            got = OutOfMemory;
        } catch (const WorkerFailure& e) {
            EXPECT_STREQ(e.what(), kWorkerFailureText);
            got = Failure;
        }
        EXPECT_EQ(got, c.raised);
        EXPECT_EQ(pool.cancelled(), c.first == Cancel);
        EXPECT_EQ(pool.outOfMemory(), c.first == OutOfMemory || c.second == OutOfMemory);
        EXPECT_EQ(pool.failed(), c.second == Failure);
    }
}

TEST(WorkerPool, StarterExceptionJoinsStartedWorkersAndGoesOnUnchanged)
{
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel while building the fourth worker" : "failure while building the fourth worker");
        WorkerPool pool;
        pool.reset(1000);
        std::latch starterThrew(1);
        std::atomic<int> ended{0};
        ItemLog log(1001);
        bool caught = false;
        try {
            pool.run(8, [&](int i) {
                if (i == 3) {
                    starterThrew.count_down();   // let the three started workers go on
                    if (cancel)
                        throw SvExCancel{};
                    throw std::runtime_error("thread creation failed");
                }
                return [&] {
                    starterThrew.wait();
                    for (int item = pool.nextItem(); item != -1; item = pool.nextItem())
                        log(item);
                    ended.fetch_add(1);
                };
            });
        } catch (const SvExCancel&) {
            caught = cancel;
        } catch (const std::runtime_error&) {
            caught = !cancel;
        }
        EXPECT_TRUE(caught) << "the starter's own exception must leave unchanged";
        EXPECT_EQ(ended.load(), 3) << "every started worker has ended before the exception left";
        for (int i = 0; i <= 1000; ++i)
            ASSERT_LE(log.runs[static_cast<std::size_t>(i)].load(), 1);
        EXPECT_EQ(pool.nextItem(), -1) << "the recorded flag stops the queue";
    }
}

// The one-worker instance whose queue reports progress as it hands out an item (the
// histogram pool): reports come under the mutex, in order, the end marker included.
TEST(WorkerPool, QueueReportsUnderTheMutexAndACancelFromAReportReleasesIt)
{
    for (int cancelAt : {-2, 3}) {
        SCOPED_TRACE(cancelAt == -2 ? "no cancel" : "report for item 3 cancels");
        WorkerPool pool;
        std::vector<int> reported;
        std::vector<int> processed;
        auto next = [&] {
            return pool.nextItem([&](int item) {
                reported.push_back(item);
                if (item == cancelAt)
                    throw SvExCancel{};
            });
        };
        pool.reset(5);
        auto runPool = [&] {
            pool.run(1, [&](int) {
                const int first = next();
                return [&, first] {
                    for (int item = first; item != -1; item = next())
                        processed.push_back(item);
                };
            });
        };
        if (cancelAt == -2) {
            runPool();
            EXPECT_EQ(reported, (std::vector<int>{5, 4, 3, 2, 1, 0, -1}));
            EXPECT_EQ(processed, (std::vector<int>{5, 4, 3, 2, 1, 0}));
        } else {
            EXPECT_THROW(runPool(), SvExCancel);
            EXPECT_EQ(reported, (std::vector<int>{5, 4, 3}));
            EXPECT_EQ(processed, (std::vector<int>{5, 4}));
            EXPECT_EQ(pool.nextItem(), -1);   // the mutex is free again and the flag stops the queue
        }
    }
}

TEST(WorkerPool, ReportsFromManyWorkersNeverOverlap)
{
    ForcedProcessors forced(8);
    WorkerPool pool;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> reports{0};
    auto next = [&] {
        return pool.nextItem([&](int) {
            if (inside.fetch_add(1) != 0)
                overlaps.fetch_add(1);
            reports.fetch_add(1);
            inside.fetch_sub(1);
        });
    };
    pool.reset(999);
    pool.run(processorCount(), [&](int) {
        return [&] {
            for (int item = next(); item != -1; item = next()) {
            }
        };
    });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(reports.load(), 1000 + 8);   // every item, and one end marker per worker
}

// A queue that hands out bands of rows instead of item numbers (the gradient pool), built on
// takeIfRunning: every row is covered by exactly one band.
TEST(WorkerPool, BandQueueCoversEveryRowOnce)
{
    for (int workers : {1, 2, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        WorkerPool pool;
        const int first = -7, last = 1000, band = 64;
        int nextRow = first;
        std::vector<std::atomic<int>> rows(static_cast<std::size_t>(last - first + 1));
        auto takeBand = [&](int& lo, int& hi) {
            lo = 0;
            hi = -1;
            pool.takeIfRunning([&] {
                if (nextRow > last)
                    return;
                lo = nextRow;
                hi = std::min(nextRow + band - 1, last);
                nextRow += band;
            });
            return lo <= hi;
        };
        pool.reset(-1);
        pool.run(workers, [&](int) {
            return [&] {
                int lo, hi;
                while (takeBand(lo, hi))
                    for (int r = lo; r <= hi; ++r)
                        rows[static_cast<std::size_t>(r - first)].fetch_add(1);
            };
        });
        for (std::size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i].load(), 1) << "row " << static_cast<int>(i) + first;
    }
}


// Bands on the pool with the calling thread as one of the workers: every band runs once, on
// more than one thread when there are several workers, and the calling thread alone reports
// how many bands from the first are done, never going back, last with all of them.
TEST(BandsInOrder, RunEveryBandOnceAndReportOnlyFromTheCallingThread)
{
    for (int workers : {1, 2, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const ForcedProcessors forced(workers);
        const int count = 40;
        ItemLog log(count);
        std::mutex threadsLock;
        std::vector<std::thread::id> threads;
        std::vector<int> reports;
        std::atomic<bool> reportedElsewhere{false};
        const std::thread::id caller = std::this_thread::get_id();
        std::latch allStarted(std::min(workers, count));   // each worker holds its first band
        std::atomic<int> bandsStarted{0};
        runBandsInOrder(
            count,
            [&](int band) {
                {
                    const std::lock_guard lock(threadsLock);
                    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                        threads.push_back(std::this_thread::get_id());
                }
                if (bandsStarted.fetch_add(1) < std::min(workers, count))
                    allStarted.arrive_and_wait();
                log(band);
            },
            [&](int done) {
                if (std::this_thread::get_id() != caller)
                    reportedElsewhere = true;
                reports.push_back(done);
            });
        EXPECT_EQ(log.total(), count);
        for (int b = 0; b < count; ++b)
            EXPECT_EQ(log.runs[static_cast<std::size_t>(b)].load(), 1) << b;
        EXPECT_EQ(int(threads.size()), workers);
        EXPECT_FALSE(reportedElsewhere);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), count);
    }
}

// A stop answered by the calling thread's report ends the run with SvExCancel after the join,
// long before the bands run out: the other workers hold their first band until the report.
TEST(BandsInOrder, ACancelFromAReportStopsTheRun)
{
    const ForcedProcessors forced(4);
    const int count = 100000;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    std::atomic<bool> cancelled{false};
    EXPECT_THROW(runBandsInOrder(
                     count,
                     [&](int) {
                         started.fetch_add(1);
                         if (std::this_thread::get_id() != caller)
                             cancelled.wait(false);
                     },
                     [&](int) {
                         cancelled = true;
                         cancelled.notify_all();
                         throw SvExCancel{};
                     }),
                 SvExCancel);
    EXPECT_LT(started.load(), count / 2);
}

} // namespace
} // namespace sorvane
