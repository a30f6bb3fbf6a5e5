/*
 * Runs random facade calls drawn from a seeded generator, checking invariants after a step that
 * passes, until a failure, the step count or the time limit ends the loop. File-level atomics tie
 * the parts together: the progress callback counts down an armed stop and records percentages,
 * while the loop publishes the seed and step. The signal handler and the watchdog thread read that
 * position to say where a dead or stuck run stood. The runner's constructor installs the test
 * clock and callback, and its destructor finishes the libraries before removing them.
 */
#include "FacadeSequence.h"

#include "sorvane/FailingAllocator.h"
#include "SequenceRunner.h"

#include <core/FaultInjection.h>
#include <progress/Clock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>
#include <ostream>

namespace facadeseq {
namespace {

// Every read of the progress clock is a second later, so every report reaches the callback.
std::atomic<std::int64_t> gSequenceTicks{0};
std::int64_t sequenceClock() { return gSequenceTicks.fetch_add(1); }

// The callback of every call: answers 2 at the armed report, 0 otherwise. Reports may come
// from analysis workers, never two at once.
std::atomic<int> gReportsBeforeStop{-1};
// Tells a stop that was answered from one armed for a report that never came; disarmStop reads and
// clears it.
std::atomic<bool> gStopAnswered{false};
// The last percentage reported before an allocation failed, or -1 when no such report came since
// armStop.
std::atomic<int> gPercentBeforeFailure{-1};
int progressAnswer(std::uint8_t percent, int)
{
    if (!sorvane::testing::allocationFailed())
        gPercentBeforeFailure = percent;
    if (gReportsBeforeStop.load() < 0)
        return 0;
    // fetch_sub returns the count before the decrement. Armed with 2, the reports see 2, 1 and 0,
    // and the third answers 2. The counter is then -1, so later reports answer 0.
    if (gReportsBeforeStop.fetch_sub(1) != 0)
        return 0;
    gStopAnswered = true;
    return 2;
}

// Where the run stands, for a sanitizer report or a crash: printed by the signal handler.
std::atomic<std::uint64_t> gSeed{0};
std::atomic<long> gStep{-1};

void reportPositionAtDeath();

// Restores the default action and raises the signal again, so the process still ends with the
// original signal after the position is printed.
void reportPosition(int signal)
{
    reportPositionAtDeath();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A sanitizer that halts on an error exits without a signal; its death callback reports.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
void reportPositionAtDeath()
{
    // The longest text is 70 characters, with 20 for the seed and 20 for the step, so n can serve
    // as the write length without a clamp.
    char text[96];
    const int n = std::snprintf(text, sizeof text, "\nfacade sequence: seed %llu step %ld\n",
                                static_cast<unsigned long long>(gSeed.load()), gStep.load());
    if (n > 0)
        (void)!write(2, text, std::size_t(n));
}

// Aborts a run whose step has not answered for this long, saying where it stands.
constexpr int kStepSeconds = 60;

// Polls gStep four times a second and aborts after 240 polls in a row without a change. The abort
// raises SIGABRT, whose handler adds the seed and step.
class Watchdog {
public:
    Watchdog()
        : thread_([this](std::stop_token stop) {
              // Differs from the idle value -1 and from every real step, so the first poll starts
              // the count at 0.
              long last = -2;
              int still = 0;
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(250));
                  const long now = gStep.load();
                  still = now == last ? still + 1 : 0;
                  last = now;
                  if (still >= 4 * kStepSeconds && now >= 0) {
                      const char text[] = "\nfacade sequence: a step has not answered for a minute";
                      (void)!write(2, text, sizeof text - 1);
                      std::abort();
                  }
              }
          })
    {
    }

private:
    // Its destructor requests a stop and joins, which can wait for the rest of one 250 ms sleep.
    std::jthread thread_;
};

// Installs the handlers for the run's life.
class PositionReport {
public:
    PositionReport()
    {
        for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            saved_.push_back(std::signal(s, &reportPosition));
        // The symbol is weak: its address is null when no sanitizer runtime defines it, and
        // calling it then would crash.
        if (&__sanitizer_set_death_callback != nullptr)
            __sanitizer_set_death_callback(&reportPositionAtDeath);
    }
    ~PositionReport()
    {
        int k = 0;
        // Must list the signals in the constructor's order, because saved_ is matched by position.
        for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(s, saved_[std::size_t(k++)]);
        if (&__sanitizer_set_death_callback != nullptr)
            __sanitizer_set_death_callback(nullptr);
        gStep = -1;
    }

private:
    std::vector<void (*)(int)> saved_;
};

} // namespace

SvProgressCallback sequenceCallback() { return &progressAnswer; }

int percentBeforeFailedAllocation() { return gPercentBeforeFailure.load(); }

// The argument is the number of reports to let pass: 0 stops at the first, a negative value at
// none. The counter is set last, after the old results are cleared.
void armStop(int reports)
{
    gPercentBeforeFailure = -1;
    gStopAnswered = false;
    gReportsBeforeStop = reports;
}

bool disarmStop()
{
    gReportsBeforeStop = -1;
    return gStopAnswered.exchange(false);
}

std::string hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string describe(const SequenceFailure& f)
{
    return "seed " + std::to_string(f.seed) + " step " + std::to_string(f.step) + ": " + f.call + ": " + f.what;
}

SequenceRunner::SequenceRunner(const SequenceOptions& options) : options_(options), rng_(options.seed)
{
    sorvane::ProgressClock::setForTesting(&sequenceClock, 1);
    SvSetApplicationProgressCallback(&progressAnswer);
    world_.scene = makeScene(32, 24, 1, 7);
    world_.largeScene = makeScene(40, 30, 1, 8);
    world_.deepScene = makeScene(32, 24, 2, 9);
}

SequenceRunner::~SequenceRunner()
{
    // A dead library answers 5 and releases what it safely can.
    for (const LibraryModel& l : world_.libraries)
        SvFinish(l.handle);
    SvSetApplicationProgressCallback(nullptr);
    sorvane::ProgressClock::setForTesting(nullptr, 0);
    sorvane::disarmFault();
}

// Keeps the first failure; later ones in the same step may be mere consequences of it.
void SequenceRunner::fail(const std::string& what)
{
    if (!summary_.failure)
        summary_.failure = SequenceFailure{options_.seed, step_, call_, what};
}

// Call this before the facade call: fail quotes the text, and std::endl flushes it so the log
// names the call even if the process dies in it.
void SequenceRunner::begin(const std::string& call)
{
    call_ = call;
    if (options_.log != nullptr)
        *options_.log << "step " << step_ << ": " << call << std::endl;
}

SequenceSummary SequenceRunner::run()
{
    using Step = void (SequenceRunner::*)();
    struct Weighted {
        Step step;
        int weight;
        // Hazard bits that must all be enabled for the step to be drawn; 0 means no condition.
        unsigned needs;
    };
    // Weights are relative and add up to 94 with all hazards on. Changing a weight or the row
    // order changes which calls a seed gives.
    static const Weighted steps[] = {
        {&SequenceRunner::stepInit, 2, 0},
        {&SequenceRunner::stepFinish, 1, 0},
        {&SequenceRunner::stepNewStatusImage, 4, 0},
        {&SequenceRunner::stepBeginSession, 3, 0},
        {&SequenceRunner::stepBeginSubSession, 3, kSubSessions},
        {&SequenceRunner::stepEndSession, 2, 0},
        {&SequenceRunner::stepSetEdgeDetection, 4, 0},
        {&SequenceRunner::stepAnalyse, 2, kAnalysis},
        {&SequenceRunner::stepBeginUndoStep, 5, 0},
        {&SequenceRunner::stepUndo, 5, 0},
        {&SequenceRunner::stepRedo, 4, 0},
        {&SequenceRunner::stepUndoRoundTrip, 3, 0},
        {&SequenceRunner::stepFillUndoStack, 1, kFullUndoStack},
        {&SequenceRunner::stepCountQuery, 3, 0},
        {&SequenceRunner::stepSetApplicationCallback, 1, 0},
        {&SequenceRunner::stepSetStatus, 12, 0},
        {&SequenceRunner::stepPull, 3, kSubSessions},
        {&SequenceRunner::stepPush, 3, kSubSessions},
        {&SequenceRunner::stepSelect, 12, 0},
        {&SequenceRunner::stepAutoComplex, 4, 0},
        {&SequenceRunner::stepDespeckle, 4, 0},
        {&SequenceRunner::stepAutoFill, 5, 0},
        {&SequenceRunner::stepScale, 3, 0},
        {&SequenceRunner::stepGenerate, 5, kGenerate},
    };
    // Counts the same rows as the pick loop below, so a pick under the total lands on a step.
    int total = 0;
    for (const Weighted& w : steps)
        if ((w.needs & ~options_.hazards) == 0)
            total += w.weight;
    const auto start = std::chrono::steady_clock::now();
    // Declared before the watchdog and so destroyed after it: the handlers are still installed
    // while the thread can abort.
    const PositionReport position;
    const Watchdog watchdog;
    gSeed = options_.seed;
    for (step_ = 0; !summary_.failure; ++step_) {
        gStep = step_;
        if (options_.seconds > 0) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > options_.seconds)
                break;
        } else if (step_ >= options_.steps) {
            break;
        }
        int pick = rng_.below(total);
        for (const Weighted& w : steps) {
            if ((w.needs & ~options_.hazards) != 0)
                continue;
            // Walks the weights until the pick is used up: 0 and 1 fall to stepInit with weight 2,
            // and 2 falls to stepFinish.
            if ((pick -= w.weight) < 0) {
                (this->*w.step)();
                break;
            }
        }
        if (!summary_.failure)
            checkInvariants();
    }
    // Includes a failing step, since the loop increments before it tests for failure: a failure at
    // step 7 gives 8.
    summary_.steps = step_;
    return summary_;
}

SequenceSummary runFacadeSequence(const SequenceOptions& options)
{
    SequenceRunner runner(options);
    return runner.run();
}

} // namespace facadeseq
