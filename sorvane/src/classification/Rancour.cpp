#include "classification/Rancour.h"

#include "classification/AnalysisState.h"
#include "classification/FeatureEnvelopes.h"
#include "core/FaultInjection.h"
#include "image/ArrayBoxes.h"
#include "pool/ProcessorCount.h"

namespace sorvane {

namespace classification {

void Rancour::operator()()
{
    for (; job_ != -1; job_ = nextRancourJob(*state_)) {
        faultPoint("classifyPlanePair");
        RancourJob& j = (*jobs_)[static_cast<std::size_t>(job_)];
        // A range without a target: nothing is reported, so no job can be cancelled.
        classifyPlanePair(*state_, j.lower, j.upper, j.colour, textureWindow_, ProgressRange());
    }
}

} // namespace classification

int nextRancourJob(AnalysisState& state) { return state.rancourPool.nextItem(); }
void setRancourCancelled(AnalysisState& state) { state.rancourPool.setCancelled(); }
void setRancourFailed(AnalysisState& state) { state.rancourPool.setFailed(); }

namespace {

void copyPixels(const blitz::Array<Rgba8::Pixel, 2>& source, blitz::Array<Rgba8::Pixel, 2>& target)
{
    const IntBox box = arrayDomain(source);
    resizeArrayToBox(box, target);
    if (isBoxEmpty(box))
        return;
    const std::ptrdiff_t sc = source.stride(1);
    const std::ptrdiff_t tc = target.stride(1);
    for (int r = box.lower[0]; r <= box.upper[0]; ++r) {
        const Rgba8::Pixel* s = &source(r, box.lower[1]);
        Rgba8::Pixel* t = &target(r, box.lower[1]);
        for (int c = box.lower[1]; c <= box.upper[1]; ++c, s += sc, t += tc)
            *t = *s;
    }
}

} // namespace

void runClassificationPhase(AnalysisState& state, ProgressRange)
{
    if (state.featureImageState == AnalysisState::kFeatureImageCurrent)
        return;
    if (state.workImageValid != 1) {
        copyPixels(state.sourceImage, state.workImage);
        state.workImageValid = 1;
    }

    FeatureImage features;
    const IntBox box = arrayDomain(state.workImage);
    resizeArrayToBox(box, features);
    if (!isBoxEmpty(box)) {
        // Views are made and dropped here, on the starting thread; the workers only write
        // through them. Leaving this scope drops them, so releasing the work image below
        // frees its memory.
        std::array<classification::RancourJob, 3> jobs;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const int plane = static_cast<int>(j);
            jobs[j].lower.reference(features.extractComponent(std::uint8_t(), plane, kFeaturePlanes));
            jobs[j].upper.reference(features.extractComponent(std::uint8_t(), plane + 3, kFeaturePlanes));
            jobs[j].colour.reference(state.workImage.extractComponent(std::uint8_t(), classification::kJobChannel[j], 4));
        }
        const int textureWindow = state.textureWindow;
        state.rancourPool.reset(2);
        state.rancourPool.run(processorCount(), [&](int) {
            return classification::Rancour(state, jobs, textureWindow, nextRancourJob(state));
        });
    }

    state.workImage.free();
    state.workImageValid = 0;
    resetParameterSnapshots(state, features);
    // The watershed phase starts over on the new image; its label allocators keep counting.
    state.globalClassification.reset(state.featureImage);
    state.featureImageState = AnalysisState::kFeatureImageCurrent;
}

} // namespace sorvane
