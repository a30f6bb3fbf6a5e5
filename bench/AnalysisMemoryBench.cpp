// Heap bytes per pixel of a first analysis on the 4 and 12 megapixel photographs and the
// 48 MP two-by-two mosaic of the 12 MP one (size 3), taken
// apart in the driver's order on a new session: "<phase>_peak" is the largest heap during
// the phase and "<phase>_live" what is live after it, both beyond what was live before the
// session began, over the photograph's pixel count (the trimap and the output buffer of
// the cut-out, made before the last phase, count too). Shows which phase holds the peak
// and which planes stay. (The whole road's figures, analysis and cut-out through the facade,
// are GenerateSpeedBench's "peakPerPixel" and "livePerPixel".)
//
// Heap bytes come from the counting operator new of HeapCounter.cpp.
#include "EllipseTrimap.h"
#include "HeapCounter.h"
#include "MosaicPhoto.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "classification/GlobalClassification.h"
#include "classification/HistogramUpdaters.h"
#include "classification/Rancour.h"
#include "classification/StatePartition.h"
#include "outline/RegionOutlines.h"
#include "segmentation/EdgeWidths.h"
#include "segmentation/GradientUpdaters.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "segmentation/Segmentation.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace sorvane;
using tessaro::testsupport::Photo;
using tessaro::testsupport::PhotoSize;

void BM_AnalysisPhaseHeap(benchmark::State& state)
{
    constexpr int kMosaicSize = 3;
    const auto sizeNumber = static_cast<int>(state.range(0));
    const auto size = static_cast<PhotoSize>(sizeNumber);
    auto photo = sizeNumber == kMosaicSize ? benchphotos::photoTwoByTwo() : tessaro::testsupport::loadStandardPhoto(size);
    if (!photo) {
        state.SkipWithError("photographs not installed (scripts/setup)");
        return;
    }
    const double pixels = double(photo->width) * photo->height;
    for (auto _ : state) {
        const std::size_t before = benchheap::liveBytes();
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        auto& s = *static_cast<SvInSession*>(session);
        ClassificationState& st = s.state();
        loadClassificationParameters(st, s.variables());
        st.featureImage.free();
        st.featureImageState = 0;
        auto phase = [&](const char* name, auto&& work) {
            benchheap::resetPeak();
            work();
            state.counters[std::string(name) + "_peak"] = double(benchheap::peakBytes() - before) / pixels;
            state.counters[std::string(name) + "_live"] = double(benchheap::liveBytes() - before) / pixels;
        };
        bool changed = false;
        phase("a_classify", [&] { runClassificationPhase(st, ProgressRange()); });
        phase("b_levels", [&] {
            classification::runWatershedPhase(st.globalClassification, ProgressRange());
            st.globalClassification.labelFloodedLevels();
        });
        phase("c_cellHist", [&] { changed = classification::runHistogramUpdaters(st, ProgressRange()); });
        phase("d_modes", [&] { changed = classification::watershedFirstAllPlanes(st, changed, ProgressRange()) || changed; });
        phase("e_gradients", [&] { changed = classification::runGradientUpdaters(st, changed, ProgressRange()) || changed; });
        phase("f_edgeWidths", [&] { changed = classification::estimateEdgeWidths(st, changed, ProgressRange()) || changed; });
        phase("g_segments", [&] { changed = classification::buildSegmentLabels(st, changed, ProgressRange()) || changed; });
        st.planeSnapshots.fill(st.params);
        st.segmentationSnapshot = st.params;
        phase("h_cleanup",
              [&] { cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount); });
        phase("i_partition", [&] { buildAnalysisPartition(st, ProgressRange()); });
        phase("j_outlines", [&] {
            loadOutlineParameters(st, s.variables());
            std::vector<OutlineRecord> outlines;
            collectRegionOutlines(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.outlineShaping, outlines,
                                  ProgressRange());
        });
        // The cut-out of the whole-road benchmark on the analysed session.
        s.segmented = 1;
        SvImage* status = nullptr;
        phase("k_statusImage", [&] {
            status = SvNewStatusImage(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        });
        std::vector<std::uint8_t> map = benchtrimap::ellipseTrimap(photo->width, photo->height);
        const SvStatusRecord record{0, 0, photo->width, photo->height, photo->width, 0, map.data()};
        phase("l_setStatus", [&] { SvSetStatus(status, session, &record); });
        Photo output = *photo;
        const SvImageDescriptor source{photo->width, photo->height, photo->rowBytes(), 1, photo->data()};
        const SvImageDescriptor out{output.width, output.height, output.rowBytes(), 1, output.data()};
        phase("m_generate", [&] {
            if (SvGenerateMask(nullptr, session, out, source, status, nullptr, 0, 0.75f, 0.2f, nullptr, 0) != 0)
                state.SkipWithError("generation failed");
        });
        SvFinish(library);
    }
    state.SetLabel(sizeNumber == kMosaicSize ? "48 MP (12 MP two by two)" : tessaro::testsupport::photoSizeName(size));
}
BENCHMARK(BM_AnalysisPhaseHeap)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
