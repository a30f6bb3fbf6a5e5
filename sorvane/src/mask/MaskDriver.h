#pragma once
// The driver of one SvGenerateMask call: the scale between the status image and the
// output, the boxes, the client's Patch and forced-edge records turned into the engine's,
// and the run of the pipeline for one pixel type.

#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "mask/ForcedEdgeBands.h"
#include "mask/MaskOutcome.h"
#include "mask/PatchBlendRecord.h"

#include <Sorvane.h>

#include <blitz/array.h>

#include <cstdint>
#include <optional>
#include <vector>

class SvInSession;

namespace sorvane {

/// The client's arguments of one call after the facade's checks.
struct MaskRequest {
    std::optional<IntBox> workBox;   ///< status coordinates; only for a Patch preview
    FloatPoint scale{1.0f, 1.0f};    ///< (K, K)
    const SvForcedEdgeLine* forcedEdges = nullptr;
    std::uint32_t forcedEdgeCount = 0;
    float autoBlendWidth = 0.75f;
    float blendRatio = 0.2f;         ///< clamped to 0..1 (NaN passes)
    const SvPatchBlend* patches = nullptr;
    std::uint32_t patchCount = 0;
};

/// Output pixels per status pixel: 1, 2, 4 or 8 from (output - 1) / (status - 1) along the
/// rows, or along the columns when the status image is one row high, with 10 % either way;
/// the other axis, when it has more than one pixel, must give the same K. 0 when no K fits
/// or neither axis has more than one status pixel.
int maskScaleFactor(int outputHeight, int outputWidth, int statusHeight, int statusWidth);

/// The output pixels of the work box's cells, within the output's width x height.
IntBox maskOutputBox(const IntBox& workBox, int k, int outputHeight, int outputWidth);

/// True when every record can be read safely: a usable status record (sizes not negative,
/// box without overflow, rows of at least width bytes) whose box lies inside statusDomain.
bool patchBlendsUsable(const SvPatchBlend* patches, std::uint32_t count, const IntBox& statusDomain);
/// True when every line's points can be read (none missing) and every number is finite.
bool forcedEdgesUsable(const SvForcedEdgeLine* edges, std::uint32_t count);

/// The engine's records in the client's order; masks are views of the client's bytes
/// indexed in status coordinates.
std::vector<PatchBlendRecord> patchBlendRecords(const SvPatchBlend* patches, std::uint32_t count);
/// The lines as (row, column) points without repeats; lines of fewer than two points are
/// left out.
std::vector<ForcedEdgeRecord> forcedEdgeRecords(const SvForcedEdgeLine* edges, std::uint32_t count);

/// Runs the pipeline for session on output (a temporary over the output box, output
/// coordinates) and publishes the session's dirty rectangle, also when the pipeline
/// throws. Returns NotAnalysed without doing anything when the session, or the parent
/// whose analysis it shares, is not analysed; else the pipeline's result. Engine thread.
template <class Px>
MaskOutcome generateMask(blitz::Array<typename Px::Pixel, 2>& output, const blitz::Array<typename Px::Pixel, 2>& source,
                 SvInSession& session, const SvImage& statusImage, const MaskRequest& request);

inline MaskOutcome generateMask8(blitz::Array<Rgba8::Pixel, 2>& output, const blitz::Array<Rgba8::Pixel, 2>& source,
                                 SvInSession& session, const SvImage& statusImage, const MaskRequest& request)
{
    return generateMask<Rgba8>(output, source, session, statusImage, request);
}
inline MaskOutcome generateMask16(blitz::Array<Rgba16::Pixel, 2>& output,
                                  const blitz::Array<Rgba16::Pixel, 2>& source, SvInSession& session,
                                  const SvImage& statusImage, const MaskRequest& request)
{
    return generateMask<Rgba16>(output, source, session, statusImage, request);
}
inline MaskOutcome generateMask32768(blitz::Array<Rgba32768::Pixel, 2>& output,
                                     const blitz::Array<Rgba32768::Pixel, 2>& source, SvInSession& session,
                                     const SvImage& statusImage, const MaskRequest& request)
{
    return generateMask<Rgba32768>(output, source, session, statusImage, request);
}

} // namespace sorvane
