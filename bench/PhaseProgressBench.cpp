// How soon each phase of a first analysis of a 48 MP photograph reports progress, the
// phases run one after another as the analysis driver orders them (the floods, which report
// nothing and run beside the segmentation there, run unreported before it here).
//
// A report counts when it moves the phase's fraction beyond every earlier one: a bar that
// is told the same value again stands still. Counters per phase: "<phase>_s" its time in
// seconds; "<phase>_first" the time from its start to its first such report, over the
// phase's own time; "<phase>_gap" the longest stretch without such a report (start and end
// included), over the phase's own time, and "<phase>_gapAt" the phase's fraction where that
// stretch began. 1.0 means the phase said nothing until it ended. "whole_gap" is the
// longest stretch without such a report over the phases' timed sum (one phase's last report
// to the next phase's first included), over that sum: the share a person watching the bar
// waits at most.
#include "BenchTiming.h"
#include "MosaicPhoto.h"
#include "support/Photos.h"

#include "classification/AnalysisState.h"
#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "outline/RegionOutlines.h"
#include "progress/NxUI.h"
#include "progress/ProgressRange.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace benchtiming;

namespace {

using namespace sorvane;
using tessaro::testsupport::Photo;

struct Report {
    double seconds;   // since the phase's start
    float fraction;
};

// Every report of a phase that moves its fraction forward, timed; workers report one at a
// time, but a lock costs nothing here.
class ReportTimes final : public dravik::utility::NxUI {
public:
    void progress(float fraction, const std::string&) override
    {
        std::lock_guard lock(mutex_);
        if (fraction > highest_) {
            highest_ = fraction;
            reports_.push_back({elapsedSince(start_), fraction});
        }
    }
    void restart()
    {
        reports_.clear();
        highest_ = 0.0f;
        start_ = Clock::now();
    }
    const std::vector<Report>& reports() const { return reports_; }

private:
    std::mutex mutex_;
    Clock::time_point start_ = Clock::now();
    float highest_ = 0.0f;
    std::vector<Report> reports_;
};

struct PhaseFigures {
    double seconds = 0.0;
    double first = 0.0;
    double gap = 0.0;
    double gapAt = 0.0;
    std::vector<Report> reports;
};

template <class Work>
PhaseFigures timePhase(ReportTimes& reports, Work&& work)
{
    reports.restart();
    PhaseFigures f;
    f.seconds = secondsOf([&] { work(ProgressRange(&reports)); });
    f.reports = reports.reports();
    Report last{0.0, 0.0f};
    for (const Report& r : f.reports) {
        if (r.seconds - last.seconds > f.gap) {
            f.gap = r.seconds - last.seconds;
            f.gapAt = last.fraction;
        }
        last = r;
    }
    if (f.seconds - last.seconds > f.gap) {
        f.gap = f.seconds - last.seconds;
        f.gapAt = last.fraction;
    }
    f.first = (f.reports.empty() ? f.seconds : f.reports.front().seconds) / f.seconds;
    f.gap /= f.seconds;
    return f;
}

// The longest stretch without a report over the phases laid end to end, in seconds.
template <std::size_t N>
double longestSilence(const std::array<PhaseFigures, N>& figures)
{
    double offset = 0.0;
    double last = 0.0;
    double gap = 0.0;
    for (const PhaseFigures& f : figures) {
        for (const Report& r : f.reports) {
            gap = std::max(gap, offset + r.seconds - last);
            last = offset + r.seconds;
        }
        offset += f.seconds;
    }
    return std::max(gap, offset - last);
}

void BM_FirstProgressPerPhase(benchmark::State& state)
{
    static const std::optional<Photo> photo = benchphotos::photoTwoByTwo();
    if (!photo) {
        state.SkipWithError(tessaro::testsupport::kPhotoNotInstalled);
        return;
    }
    state.SetLabel("48 MP");
    constexpr std::array<const char*, 6> kPhases = {"classify", "histograms", "segmentation", "cleanup",
                                                    "partition", "outlines"};
    std::array<PhaseFigures, kPhases.size()> figures{};
    double total = 0.0;
    for (auto _ : state) {
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1,
                                            const_cast<std::uint8_t*>(photo->data()));
        auto& s = *static_cast<SvInSession*>(session);
        ClassificationState& st = s.state();
        loadClassificationParameters(st, s.variables());
        st.featureImage.free();
        st.featureImageState = 0;
        auto& g = st.globalClassification;
        ReportTimes reports;
        std::size_t i = 0;
        auto phase = [&](auto&& work) { figures[i++] = timePhase(reports, work); };
        phase([&](ProgressRange r) { runClassificationPhase(st, r); });
        phase([&](ProgressRange r) { classification::buildWatershedHistograms(g, r); });
        classification::runWatershedPool(g, ProgressRange());
        phase([&](ProgressRange r) { classification::runSegmentationPhase(st, r); });
        phase([&](ProgressRange r) {
            cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount, r);
        });
        phase([&](ProgressRange r) { buildAnalysisPartition(st, r); });
        phase([&](ProgressRange r) {
            loadOutlineParameters(st, s.variables());
            std::vector<OutlineRecord> outlines;
            collectRegionOutlines(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.outlineShaping, outlines, r);
            benchmark::DoNotOptimize(outlines.data());
        });
        SvFinish(library);
        total = 0.0;
        for (const PhaseFigures& f : figures)
            total += f.seconds;
        state.SetIterationTime(total);
    }
    for (std::size_t k = 0; k < kPhases.size(); ++k) {
        const std::string name(kPhases[k]);
        state.counters[name + "_s"] = figures[k].seconds;
        state.counters[name + "_first"] = figures[k].first;
        state.counters[name + "_gap"] = figures[k].gap;
        state.counters[name + "_gapAt"] = figures[k].gapAt;
    }
    state.counters["whole_gap"] = longestSilence(figures) / total;
}
BENCHMARK(BM_FirstProgressPerPhase)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
