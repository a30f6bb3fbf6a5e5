// How far the segment labels flooded in row bands (what the analysis does from two million
// pixels on) stray from the one flood of the whole image, on the standard photographs and
// the 48 MP mosaic: both floods start from the same edge image, both go through the
// clean-up, and the one flood's segments serve as the reference.
//
// Counters: "recall", the share of the reference's boundary pixels with a banded boundary
// pixel within 2 pixels (boundary recall); "precision", the same the other way round (the
// seams' own boundaries lower it); "underseg", the undersegmentation error of the banded
// segments over the reference ones (each banded segment's overlap with a reference
// segment counts the smaller of its parts inside and outside that segment, summed and over
// the pixels), "undersegBack" the same with the roles swapped (the reference cut by the
// bands); "segmentsOne" and "segmentsBands", the segment counts after the clean-up.
//
// BM_FloodBandsTruth below measures both floods against the known regions of synthetic
// cells photographs instead, where the true boundaries are known.
#include "CellsPhoto.h"
#include "EdgeImagePrep.h"
#include "MosaicPhoto.h"
#include "OneFlood.h"
#include "RegionAgreement.h"
#include "support/Photos.h"

#include "classification/ClassificationState.h"
#include "image/ArrayBoxes.h"
#include "segmentation/PixelFlood.h"
#include "segmentation/SegmentLabelCleanup.h"
#include "segmentation/SegmentLabels.h"
#include "session/SvInSession.h"

#include <Sorvane.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace sorvane;
using benchphotos::kMosaicSize;
using tessaro::testsupport::PhotoSize;
using namespace regionagreement;

// The one flood of the whole box on a copy of the banded frame, then the clean-up.
Labels oneFloodLabels(const ClassificationState& st)
{
    const benchprep::FloodedFrame one = benchprep::oneFloodFrame(st);
    return labelsOf(one.frame, st.imageBox, one.count);
}

struct BothFloods {
    Labels one, bands;
};

// The banded flood (what the analysis does at this size) and the one flood of the same edge
// image, both through the clean-up.
BothFloods bothFloods(ClassificationState& st)
{
    classification::buildSegmentLabels(st, true, ProgressRange());
    Labels one = oneFloodLabels(st);
    cleanSegmentLabels(st.params.imageTol, st.imageBox, st.segmentLabelFrame, st.segmentCount);
    return {std::move(one), labelsOf(st.segmentLabelFrame, st.imageBox, st.segmentCount)};
}

void BM_FloodBandsQuality(benchmark::State& state)
{
    const auto size = static_cast<int>(state.range(0));
    const auto photo = benchphotos::photoOfSize(size);
    if (!photo) {
        state.SkipWithError("photograph not installed (scripts/setup installs plasma-workspace-wallpapers)");
        return;
    }
    state.SetLabel(benchphotos::sizeName(size));
    benchprep::EdgeImageSession session(*photo);
    ClassificationState& st = session.state();
    for (auto _ : state) {
        const auto [one, bands] = bothFloods(st);
        const std::vector<std::uint8_t> oneEdges = boundaries(one), bandEdges = boundaries(bands);
        state.counters["recall"] = recall(one, oneEdges, bandEdges);
        state.counters["precision"] = recall(one, bandEdges, oneEdges);
        state.counters["underseg"] = undersegmentation(bands, one);
        state.counters["undersegBack"] = undersegmentation(one, bands);
        state.counters["segmentsOne"] = one.count;
        state.counters["segmentsBands"] = bands.count;
    }
}
BENCHMARK(BM_FloodBandsQuality)
    ->ArgName("size")
    ->Arg(static_cast<int>(PhotoSize::Medium))
    ->Arg(static_cast<int>(PhotoSize::Large))
    ->Arg(kMosaicSize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Both floods against the true regions of a cells photograph of width x height pixels
// (bench/CellsPhoto.h), its colours spread wide with little noise or ("faint") close
// together with more: "recallOne" / "recallBands", the share of the true boundary pixels
// with a segment boundary pixel within 2 pixels; "undersegOne" / "undersegBands", the
// undersegmentation error of the segments over the true regions; the segment counts and
// "regions", the true ones.
void BM_FloodBandsTruth(benchmark::State& state)
{
    const auto width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool faint = state.range(2) != 0;
    const benchphotos::CellsContrast contrast = faint ? benchphotos::CellsContrast{28.0, 9.0} : benchphotos::CellsContrast{};
    const benchphotos::CellsPhoto cells = benchphotos::cellsPhoto(width, height, 160.0, contrast, 2026);
    state.SetLabel(std::string(faint ? "faint " : "") + "cells " + std::to_string(width) + " x " + std::to_string(height));
    benchprep::EdgeImageSession session(cells.photo);
    ClassificationState& st = session.state();
    const IntBox& box = st.imageBox;
    if (box.upper[0] - box.lower[0] + 1 != height || box.upper[1] - box.lower[1] + 1 != width) {
        state.SkipWithError("the image box is not the photograph's");
        return;
    }
    const Labels truth{height, width, cells.regions, cells.region};
    const std::vector<std::uint8_t> truthEdges = boundaries(truth);
    for (auto _ : state) {
        const auto [one, bands] = bothFloods(st);
        state.counters["recallOne"] = recall(truth, truthEdges, boundaries(one));
        state.counters["recallBands"] = recall(truth, truthEdges, boundaries(bands));
        state.counters["undersegOne"] = undersegmentation(one, truth);
        state.counters["undersegBands"] = undersegmentation(bands, truth);
        state.counters["segmentsOne"] = one.count;
        state.counters["segmentsBands"] = bands.count;
        state.counters["regions"] = truth.count;
    }
}
BENCHMARK(BM_FloodBandsTruth)
    ->ArgNames({"width", "height", "faint"})
    ->ArgsProduct({{2560}, {1600}, {0, 1}})
    ->ArgsProduct({{4240}, {2832}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
