#pragma once
// The window benchmarks' measure of how long the window's thread stops: a zero-interval
// timer fires at every turn of the event loop, and the longest gap between two of its ticks
// (or between the start and the first tick) is the longest block. The same loop run with
// nothing to do beside it, as long as the work took, gives what the machine's load alone
// stalls the thread for.

#include <QObject>
#include <QPointF>
#include <QString>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>

class KwModel;
class SorvaneThread;
class TsMainWindow;

namespace windowbench {

/// Counts a widget's paints (installed as its event filter).
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The main window and the camera photo's path (CameraPhoto.h), the window shown and exposed
/// when show is set; null, with state skipped, when either is missing.
TsMainWindow* windowForCameraPhoto(benchmark::State& state, QString& photo, bool show);

/// Turns the event loop until the engine thread has nothing to run, or ms passed.
void waitForEngine(SorvaneThread* thread, qint64 ms);

/// The edge-finding values of the document's session and its blend settings, for a facade
/// run that repeats the window's.
struct EngineValues {
    float tolerance = 0;
    int edgeWidth = 0;
    int contrastAndTexture = 0;
    float autoBlendWidth = 0;
    float blendRatio = 0;
};
EngineValues engineValuesOf(const KwModel& model);

/// Opens the photo in the window at the workspace divisor and waits for its analysis;
/// false when it did not open analysed at that divisor.
bool openAnalysedAt(TsMainWindow& window, const QString& photo, int divisor);

/// A Local click of the class (Keep or Delete) at a point of the image, over every class.
inline constexpr int kEveryClass = 15;
void submitLocalClick(QPointF at, std::uint8_t status);

struct BlockRun {
    double blockMs = 0;     // longest gap between two turns of the loop
    double blockEndMs = 0;  // when that gap ended, from the start
    double blockCpuMs = 0;  // the window's thread on a core during that gap
    double blockWaitMs = 0; // ready but waiting for a core during that gap
    double p99Ms = 0;       // 99th percentile of the gaps
    double totalMs = 0;     // from the start until done answered true
    double firstMs = 0;       // the first gap: begin() and what ran in its turn
    double beforeSplitMs = 0; // longest later gap that ended before the split flag was set
    double afterSplitMs = 0;  // longest gap that ended after
};

/// Calls begin, then turns the event loop until done answers true or deadlineMs passed.
/// With split (set by another thread), each gap counts before or after the moment it was set.
BlockRun tickUntil(const std::function<void()>& begin, const std::function<bool()>& done, double deadlineMs,
                   const std::atomic<bool>* split = nullptr);

/// The loop alone for durationMs.
BlockRun tickIdle(double durationMs);

/// Calls submit inside the measured loop; done once the engine is idle and the canvas has
/// painted after that (a repaint asked for then, so a paint that came first counts only if
/// another follows). split as for tickUntil.
BlockRun untilIdleAndPainted(TsMainWindow& window, PaintCounter& paints, const std::function<void()>& submit,
                             const std::atomic<bool>* split = nullptr);

/// The longer of two runs' blocks (with its details); the larger of their 99th percentiles.
void keepWorst(BlockRun& worst, const BlockRun& run);

/// The counters block_ms, block_p99_ms, block_end_ms, block_cpu_ms, block_wait_ms of worst
/// and idle_block_ms, idle_p99_ms, idle_cpu_ms, idle_wait_ms of idle.
void reportBlocks(benchmark::State& state, const BlockRun& worst, const BlockRun& idle);

} // namespace windowbench
