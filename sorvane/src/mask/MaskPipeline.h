#pragma once
// The cut-out of one mask generation run: the stages in their fixed order over the
// session's own status view (blend area with auto fill, distance transform, palette
// matting per Patch, membrane feathering per Patch, pyramid feathering for the rest,
// forced edges last), with the work bits, the ratio plane and the run's undo stack.

#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "mask/BlendArea.h"
#include "mask/ForcedEdgeBands.h"
#include "mask/MaskOutcome.h"
#include "mask/PatchBlendRecord.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane {

struct ClassificationState;

/// Everything one run reads and writes. Views share storage with the caller's arrays.
template <class Px> struct MaskInputs {
    using Pixel = typename Px::Pixel;
    blitz::Array<Pixel, 2> source;          ///< full resolution, output coordinates; read
    blitz::Array<std::uint8_t, 2> status;   ///< the session's status view, status coordinates
    ClassificationState* state = nullptr;   ///< sourceImage, undo stack, dirty box, opaque fraction
    blitz::Array<Pixel, 2> output;          ///< over the output box, output coordinates; written
    std::optional<IntBox> rectangle;        ///< status coordinates; given for a Patch preview
    FloatPoint scale{1.0f, 1.0f};           ///< output pixels per status pixel (row, column)
    std::vector<ForcedEdgeRecord> forcedEdges;   ///< status coordinates; scaled by the run
    float autoBlendWidth = 0.75f;
    float blendRatio = 0.2f;                ///< image-wide; NaN counts as 0
    std::vector<PatchBlendRecord> patches;  ///< boxes inside the status view
};

/// Runs the stages and returns Written when the output box holds the cut-out or an early
/// result (the source when the blend area found no Delete, alpha 0 when it found no Keep),
/// NotWritten when the work box is empty or a palette-matting stage failed (the output box then holds the
/// source and the caller must not publish it; the groups the run opened are undone).
///
/// A run without a rectangle (over the whole domain) keeps its auto fill in the session's
/// undo stack; a run with one, even one covering the whole domain, works on a local stack
/// of UndoStack::kMaskGenerationGroups groups, prints "nUndo " and its group count on
/// the diagnostic output (core/Diagnostics.h) and undoes every group, so the status is left as it was. On an
/// exception (SvExCancel, std::bad_alloc, any other) the groups this run opened are undone
/// (with the redo history and old groups back) before it passes on; a failure while undoing them
/// becomes std::runtime_error. On every way out no cell of the work box holds a work bit.
/// Output pixels outside the output box are never touched. Engine thread.
template <class Px>
MaskOutcome maskKernel(MaskInputs<Px>& in, ProgressRange progress);

MaskOutcome maskKernel8(MaskInputs<Rgba8>& in, ProgressRange progress);
MaskOutcome maskKernel16(MaskInputs<Rgba16>& in, ProgressRange progress);
MaskOutcome maskKernel32768(MaskInputs<Rgba32768>& in, ProgressRange progress);

/// The margin of the context box: per axis, the extent of the domain after dividing its
/// bounds by 16.
IntPoint contextMargin(const IntBox& statusDomain);

/// trunc(ratio x 255) for a blend ratio clamped to 0..1; NaN gives 0.
std::uint8_t ratioByte(float ratio);

/// Takes forced edges from status to output coordinates: widths times the row scale, and
/// the centre of a status cell to the centre of its block of output pixels.
void scaleForcedEdges(std::vector<ForcedEdgeRecord>& edges, FloatPoint scale);

/// The edge-width plane the auto fill reads: the state's own when it covers box, else that
/// of the parent whose analysis the state shares; an empty array when neither does.
blitz::Array<std::uint8_t, 2> edgeWidthsFor(const ClassificationState& state, const IntBox& box);

} // namespace sorvane
