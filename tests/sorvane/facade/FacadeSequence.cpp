#include "FacadeSequence.h"

#include "FailingAllocator.h"
#include "SequenceRunner.h"

#include <core/FaultInjection.h>
#include <progress/Clock.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace facadeseq {
namespace {

// Every read of the progress clock is a second later, so every report reaches the callback.
std::atomic<std::int64_t> gTicks{0};
std::int64_t steppingClock() { return gTicks.fetch_add(1); }

// The callback of every call: answers 2 at the armed report, 0 otherwise. Reports may come
// from analysis workers, never two at once.
std::atomic<int> gReportsBeforeStop{-1};
std::atomic<bool> gStopAnswered{false};
int progressAnswer(std::uint8_t, int)
{
    if (gReportsBeforeStop.load() < 0)
        return 0;
    if (gReportsBeforeStop.fetch_sub(1) != 0)
        return 0;
    gStopAnswered = true;
    return 2;
}

} // namespace

SvProgressCallback sequenceCallback() { return &progressAnswer; }

void armStop(int reports)
{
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
    sorvane::ProgressClock::setForTesting(&steppingClock, 1);
    SvSetApplicationProgressCallback(&progressAnswer);
    world_.scene = makeScene(32, 24, 1, 7);
    world_.largeScene = makeScene(40, 30, 1, 8);
    world_.deepScene = makeScene(32, 24, 2, 9);
}

SequenceRunner::~SequenceRunner()
{
    // A dead library answers 5 and releases what it safely can.
    for (const LibraryModel& l : world_.libraries)
        if (!l.finishRefused)
            SvFinish(l.handle);
    SvSetApplicationProgressCallback(nullptr);
    sorvane::ProgressClock::setForTesting(nullptr, 0);
    sorvane::disarmFault();
}

void SequenceRunner::fail(const std::string& what)
{
    if (!summary_.failure)
        summary_.failure = SequenceFailure{options_.seed, step_, call_, what};
}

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
        unsigned needs;
    };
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
    int total = 0;
    for (const Weighted& w : steps)
        if ((w.needs & ~options_.hazards) == 0)
            total += w.weight;
    const auto start = std::chrono::steady_clock::now();
    for (step_ = 0; !summary_.failure; ++step_) {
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
            if ((pick -= w.weight) < 0) {
                (this->*w.step)();
                break;
            }
        }
        if (!summary_.failure)
            checkInvariants();
    }
    summary_.steps = step_;
    return summary_;
}

SequenceSummary runFacadeSequence(const SequenceOptions& options)
{
    SequenceRunner runner(options);
    return runner.run();
}

} // namespace facadeseq
