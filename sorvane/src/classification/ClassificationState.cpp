#include "classification/ClassificationState.h"

#include "variables/Variables.h"

namespace sorvane {

namespace {

// Stand-ins until loadClassificationParameters runs: the invalid record with the
// analysis words set to values in their ranges.
ClassificationParameters provisionalParameters()
{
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

bool snapshotsEqual(const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    return a.colourBits == b.colourBits && a.spare1 == b.spare1 && a.spare2 == b.spare2
           && a.featureTol == b.featureTol && a.imageTol == b.imageTol && a.focus == b.focus
           && a.spare6 == b.spare6 && a.interpolation == b.interpolation && a.resolution == b.resolution
           && a.overlap == b.overlap && a.parameterVersion == b.parameterVersion
           && a.inFocusEdgeWidth == b.inFocusEdgeWidth && a.blendMode == b.blendMode
           && a.fgSampling == b.fgSampling && a.bgSampling == b.bgSampling;
}

ClassificationState::ClassificationState(ClassificationState* parent, std::uint8_t own,
                                         const blitz::Array<Rgba8::Pixel, 2>& source)
    : parentState(parent),
      ownAnalysis(own),
      params(provisionalParameters()),
      segmentationSnapshot(kInvalidSnapshot),
      sourceImage(source),
      statusResult(arrayDomain(source))
{
    planeSnapshots.fill(kInvalidSnapshot);
    planeFlags.fill(1);
}

void loadClassificationParameters(ClassificationState& state, Variables& v)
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
    p.parameterVersion = ClassificationParameters::kParameterVersion;
    p.inFocusEdgeWidth = v.inFocusEdgeWidth.value();
    p.blendMode = v.blendMode.value();
    p.fgSampling = v.fgSampling.value();
    p.bgSampling = v.bgSampling.value();

    state.featureBits = v.maxBits.value();
    state.quantileFraction = v.tPercent.value();
    state.textureWindow = v.texture.value();
}

void loadOutlineParameters(ClassificationState& state, Variables& v)
{
    state.outlineShaping.pointMode = v.vMidPoint.value();
    state.outlineShaping.simplifyTolerance = v.vSimplify.value();
    state.outlineShaping.cornerSize = v.vSmooth.value();
}

void resetParameterSnapshots(ClassificationState& state, const FeatureImage& image)
{
    state.featureImage.reference(image);
    state.imageBox = arrayDomain(image);
    storeSnapshots(kInvalidSnapshot, state);
}

void storeSnapshots(const ParameterSnapshot& record, ClassificationState& state)
{
    state.planeSnapshots.fill(record);
    state.segmentationSnapshot = record;
}

} // namespace sorvane
