// Marks on a camera-sized photo (the 48 MP JPEG of CameraPhoto.h) opened in the window at
// 1:1 (workspace divisor 1, analysed) with the Workspace tab shown at zoom 1: the longest
// time the window's thread stops from a mark's submission until the engine is idle again
// and the canvas has painted after it, against the same event loop run as long with nothing
// beside it (what the machine's load alone stalls the thread for), in the same run.
// Each round: a Keep Local click, a Delete Local click (its auto complex after it), an Exact
// Keep stroke across the photo, Auto-Fill, Undo and Redo; after the rounds one Create
// Cut-out (its start and end, the Cut-out tab shown).
// Counters, each the longest over the rounds in ms: keep_click_ms, delete_click_ms,
// stroke_ms, autofill_ms, undo_ms, redo_ms; cutout_ms (its longest block), cutout_start_ms
// (the submission's turn: its prepare), cutout_run_ms (the longest while the engine ran),
// cutout_end_ms (the longest after: its finish and the first paint of the new cut-out),
// cutout_cpu_ms and cutout_wait_ms (its longest block on a core, and ready but waiting for
// one), cutout_total_ms;
// block_ms and the other block_ counters for the longest mark (the cut-out left out), the
// idle_ counters for the idle loops (WindowBlock.h), and xIdle (block_ms over
// idle_block_ms); the aim is a block of at most 100 ms.
#include "WindowBlock.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/FileHandler.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdSelect.h"
#include "model/SvCmdUndoRedo.h"
#include "model/TsSourceImage.h"
#include "shell/TsMainWindow.h"

#include <QCoreApplication>
#include <QTabBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace {

using windowbench::BlockRun;
using windowbench::PaintCounter;
using windowbench::waitForEngine;

Brushing* strokeAcross(QSizeF size)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({size.width() * 0.1, size.height() * 0.5});
    stroke->strokeTo({size.width() * 0.9, size.height() * 0.45});
    return stroke;
}

bool openAtOneToOne(TsMainWindow& window, const QString& photo)
{
    if (!windowbench::openAnalysedAt(window, photo, 1))
        return false;
    KwModel* model = KwModel::instance();
    window.imageView()->tabBar()->setCurrentIndex(1); // Workspace
    window.imageView()->zoomTo100PercentSlot();
    const QSize size = model->sourceImage()->displayImage().size();
    window.imageView()->centreViewportOnSlot(QPoint(size.width() / 2, size.height() / 2));
    waitForEngine(window.sorvaneThread(), 10000);
    return model->resolutionDivisor() == 1 && model->segmentation()->hasSegmentation();
}

void BM_MarkAtOneToOne_WindowBlockVsIdle(benchmark::State& state)
{
    QString photo;
    TsMainWindow* window = windowbench::windowForCameraPhoto(state, photo, true);
    if (!window)
        return;
    if (!openAtOneToOne(*window, photo)) {
        state.SkipWithError("the photograph did not open analysed at 1:1");
        return;
    }
    KwModel* model = KwModel::instance();
    const QSizeF size = model->sourceImage()->displayImage().size();
    const QPointF centre(size.width() / 2, size.height() / 2);
    Brushing::setBrushSize(12);
    PaintCounter paints;
    window->canvas()->installEventFilter(&paints);
    const std::vector<std::pair<std::string, std::function<void()>>> marks = {
        {"keep_click_ms",
         [&] { windowbench::submitLocalClick(centre, SvPixelStatus::Keep); }},
        {"delete_click_ms",
         [&] { windowbench::submitLocalClick({size.width() * 0.05, size.height() * 0.05}, SvPixelStatus::Delete); }},
        {"stroke_ms",
         [&] {
             submitCommand(new SvCmdSelect(model, strokeAcross(size), windowbench::kEveryClass, SvPixelStatus::Keep,
                                           SvSelectMode::Exact, 1));
         }},
        {"autofill_ms", [&] { model->autoFillImageSlot(); }},
        {"undo_ms", [&] { submitCommand(new SvCmdUndo(model)); }},
        {"redo_ms", [&] { submitCommand(new SvCmdRedo(model)); }},
    };
    std::map<std::string, double> worst;
    BlockRun marksWorst, idle;
    for (auto _ : state) {
        for (const auto& [name, submit] : marks) {
            const BlockRun run = windowbench::untilIdleAndPainted(*window, paints, submit);
            worst[name] = std::max(worst[name], run.blockMs);
            windowbench::keepWorst(marksWorst, run);
            windowbench::keepWorst(idle, windowbench::tickIdle(std::max(run.totalMs, 200.0)));
        }
        state.SetIterationTime(marksWorst.blockMs / 1000.0);
    }
    // The cut-out's start (the submission's turn: its prepare), its run (the engine busy, the
    // window painting and waiting for cores) and its end (the finish and the first paint of
    // the new cut-out) apart: the end is what the loop turns through once the run is over.
    std::atomic<bool> executed{false};
    const QMetaObject::Connection ran = QObject::connect(
        window->sorvaneThread(), &SorvaneThread::commandExecuted, [&] { executed.store(true); });
    const BlockRun cutout =
        windowbench::untilIdleAndPainted(*window, paints, [&] { model->generateMaskSlot(); }, &executed);
    QObject::disconnect(ran);
    window->canvas()->removeEventFilter(&paints);
    for (const auto& [name, ms] : worst)
        state.counters[name] = ms;
    state.counters["cutout_ms"] = cutout.blockMs;
    state.counters["cutout_start_ms"] = cutout.firstMs;
    state.counters["cutout_run_ms"] = cutout.beforeSplitMs;
    state.counters["cutout_end_ms"] = cutout.afterSplitMs;
    state.counters["cutout_total_ms"] = cutout.totalMs;
    state.counters["cutout_cpu_ms"] = cutout.blockCpuMs;
    state.counters["cutout_wait_ms"] = cutout.blockWaitMs;
    windowbench::reportBlocks(state, marksWorst, idle);
    state.counters["xIdle"] = marksWorst.blockMs / std::max(idle.blockMs, 1e-3);
    model->closeImage();
    waitForEngine(window->sorvaneThread(), 120000);
}
BENCHMARK(BM_MarkAtOneToOne_WindowBlockVsIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
