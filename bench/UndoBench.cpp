// One full-frame undo step on a 6000 × 4000 status image: recording it (encoding the runs
// and applying the edit), undoing and redoing it, each printed as a ratio to a memcpy of
// the status bytes timed in the same iterations. A step walks the frame once or twice, so
// a few memcpys' worth is the expected order.
#include "BenchTiming.h"
#include "classification/ClassificationState.h"
#include "status/RecordStatusUndo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace benchtiming;

namespace {

using namespace sorvane;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Argument 0: every pixel changes the same way (one run per 2^24 pixels). Argument 1: a
// Keep disc over half the frame on a mix of classes, the rest left alone (a few runs per
// row, the usual shape of a large stroke or fill).
void BM_FullFrameUndoStep(benchmark::State& state)
{
    const bool disc = state.range(0) == 1;
    const std::size_t bytes = std::size_t(kWidth) * kHeight;
    std::unique_ptr<Rgba8::Pixel[]> pixels(new Rgba8::Pixel[bytes]);   // only its shape is used
    ClassificationState cs(nullptr, 1, unownedView(pixels.get(), kWidth, kHeight, kWidth));
    blitz::Array<std::uint8_t, 2> status(kHeight, kWidth), original(kHeight, kWidth), copy(kHeight, kWidth);
    auto& result = cs.statusResult.interior();
    const long r2 = long(kHeight / 2) * (kHeight / 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const long dy = y - kHeight / 2, dx = x - kWidth / 2;
            original(y, x) = disc ? std::uint8_t(1 << ((x / 97 + y / 89) % 3)) : 1;
            result(y, x) = disc ? (dy * dy + dx * dx < r2 ? 2 : 0) : 4;
        }
    cs.statusEdit.writeMask = 15;

    double memcpyTime = 0, recordTime = 0, undoTime = 0, redoTime = 0;
    for (auto _ : state) {
        status = original;
        cs.undoStack.beginGroup();
        cs.statusEdit.changedBox = IntBox(0, 0, kHeight - 1, kWidth - 1);

        const auto t0 = Clock::now();
        std::memcpy(copy.data(), status.data(), bytes);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        recordStatusUndo(cs, status, &cs.undoStack);
        const auto t2 = Clock::now();
        cs.undoGroup();
        const auto t3 = Clock::now();
        cs.redoGroup();
        benchmark::ClobberMemory();
        const auto t4 = Clock::now();

        memcpyTime += seconds(t0, t1);
        recordTime += seconds(t1, t2);
        undoTime += seconds(t2, t3);
        redoTime += seconds(t3, t4);
        state.SetIterationTime(seconds(t1, t4));
        cs.pendingDirtyBox.clear();
    }
    state.counters["record_vs_memcpy"] = recordTime / memcpyTime;
    state.counters["undo_vs_memcpy"] = undoTime / memcpyTime;
    state.counters["redo_vs_memcpy"] = redoTime / memcpyTime;
    state.counters["step_vs_memcpy"] = (recordTime + undoTime + redoTime) / memcpyTime;
    state.counters["memcpy_ms"] = 1000 * memcpyTime / double(state.iterations());
}
BENCHMARK(BM_FullFrameUndoStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
