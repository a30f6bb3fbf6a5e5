/*
 * Fills the analysis state with parameter values and keeps the snapshots stored beside them.
 * Construction sets provisional parameters and invalid snapshots; the two load functions then copy
 * current values out of Variables without touching any snapshot. Binding a feature image sets
 * every snapshot back to the invalid record, while storeSnapshots writes one given record over
 * them all.
 */
#include "classification/AnalysisState.h"

#include "variables/Variables.h"

namespace sorvane {

namespace {

// Stand-ins until loadClassificationParameters runs: the invalid record with the
// analysis words set to values in their ranges.
ClassificationParameters provisionalParameters()
{
    // Fields not assigned below, such as parameterVersion and blendMode, keep their values from
    // the invalid record.
    ClassificationParameters p = kInvalidSnapshot;
    p.colourBits = 5;
    p.featureTol = 1.1f;
    p.imageTol = 2.0f;
    p.focus = 0.0f;
    p.interpolation = 0;
    p.resolution = 8;
    p.overlap = 1;
    p.inFocusEdgeWidth = 2;
    return p;
}

} // namespace

AnalysisState::AnalysisState(const blitz::Array<Rgba8::Pixel, 2>& source)
    : params(provisionalParameters()), segmentationSnapshot(kInvalidSnapshot), sourceImage(source)
{
    planeSnapshots.fill(kInvalidSnapshot);
    planeFlags.fill(1);
}

void loadClassificationParameters(AnalysisState& state, Variables& v)
{
    ClassificationParameters& p = state.params;
    p.colourBits = v.colourBits.value();
    p.featureTol = v.featureTol.value();
    p.imageTol = v.imageTol.value();
    p.focus = v.focus.value();
    p.spare6 = 0.0f;
    p.interpolation = v.interpolation.value();
    p.resolution = detail::saturatingTrunc<std::int32_t>(v.resolution.value());
    p.overlap = v.overlap.value();
    // Comes from a constant, not from Variables, as does spare6 above.
    p.parameterVersion = ClassificationParameters::kParameterVersion;
    p.inFocusEdgeWidth = v.inFocusEdgeWidth.value();
    p.blendMode = v.blendMode.value();
    p.fgSampling = v.fgSampling.value();
    p.bgSampling = v.bgSampling.value();

    // These three sit beside params, so a copy of params does not carry them.
    state.featureBits = v.maxBits.value();
    state.quantileFraction = v.tPercent.value();
    state.textureWindow = v.texture.value();
}

void loadOutlineParameters(AnalysisState& state, Variables& v)
{
    state.outlineShaping.pointMode = v.vMidPoint.value();
    state.outlineShaping.simplifyTolerance = v.vSimplify.value();
    state.outlineShaping.cornerSize = v.vSmooth.value();
}

void resetParameterSnapshots(AnalysisState& state, const FeatureImage& image)
{
    // A Blitz++ reference shares the pixels; plain assignment would copy elements into the
    // existing array.
    state.featureImage.reference(image);
    state.imageBox = arrayDomain(image);
    storeSnapshots(kInvalidSnapshot, state);
}

void storeSnapshots(const ParameterSnapshot& record, AnalysisState& state)
{
    state.planeSnapshots.fill(record);
    state.segmentationSnapshot = record;
}

} // namespace sorvane
