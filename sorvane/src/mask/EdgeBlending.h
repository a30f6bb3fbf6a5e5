#pragma once
// Palette matting of one Patch's blend pixels: a foreground and a background colour per
// pixel from palettes of the Patch's Keep and Delete pixels, both planes smoothed by a 3x3
// median, then the alpha from where the pixel's colour lies between them and the colour
// with the background's share removed.

#include "geometry/Boxes.h"
#include "image/PixelViews.h"
#include "mask/PatchBlendRecord.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <cstdint>

namespace dravik::matting {

/// Blends the output pixels of workBox (work coordinates) whose own work cell carries
/// the stage mark 0x80 without 0x40. scale is output pixels per work cell (row, column);
/// output and source are indexed in output coordinates over the same box; workStatus in
/// work coordinates. Reads the record's palette sizes (choices first and second fraction).
/// Output pixels whose source alpha is below opaqueFraction x the channel maximum are left
/// as they are, as feathering and forced edges leave them.
///
/// Returns 0 when the stage ran or had nothing to do, 1 when the palette search failed (no
/// Keep or no Delete colour for some pixel, or no memory for the search) or the scale is
/// not a positive number; the output is then untouched. Afterwards the marks of the first
/// work row of the output turn from 0x80 to 0x40. SvExCancel from a progress report and
/// std::bad_alloc elsewhere propagate. The thread of the caller; no worker threads.
template <class Px>
int blendEdges(blitz::Array<std::uint8_t, 2> workStatus, const sorvane::FloatPoint& scale,
               blitz::Array<typename Px::Pixel, 2> output, const blitz::Array<typename Px::Pixel, 2>& source,
               const sorvane::IntBox& workBox, const sorvane::PatchBlendRecord& record,
               sorvane::ProgressRange progress, float opaqueFraction = 1.0f);

extern template int blendEdges<sorvane::Rgba8>(blitz::Array<std::uint8_t, 2>, const sorvane::FloatPoint&,
                                                blitz::Array<sorvane::Rgba8::Pixel, 2>,
                                                const blitz::Array<sorvane::Rgba8::Pixel, 2>&, const sorvane::IntBox&,
                                                const sorvane::PatchBlendRecord&, sorvane::ProgressRange, float);
extern template int blendEdges<sorvane::Rgba16>(blitz::Array<std::uint8_t, 2>, const sorvane::FloatPoint&,
                                                 blitz::Array<sorvane::Rgba16::Pixel, 2>,
                                                 const blitz::Array<sorvane::Rgba16::Pixel, 2>&, const sorvane::IntBox&,
                                                 const sorvane::PatchBlendRecord&, sorvane::ProgressRange, float);
extern template int blendEdges<sorvane::Rgba32768>(blitz::Array<std::uint8_t, 2>, const sorvane::FloatPoint&,
                                                    blitz::Array<sorvane::Rgba32768::Pixel, 2>,
                                                    const blitz::Array<sorvane::Rgba32768::Pixel, 2>&,
                                                    const sorvane::IntBox&, const sorvane::PatchBlendRecord&,
                                                    sorvane::ProgressRange, float);

inline int blendEdges8(blitz::Array<std::uint8_t, 2> workStatus, const sorvane::FloatPoint& scale,
                      blitz::Array<sorvane::Rgba8::Pixel, 2> output, const blitz::Array<sorvane::Rgba8::Pixel, 2>& source,
                      const sorvane::IntBox& workBox, const sorvane::PatchBlendRecord& record,
                      sorvane::ProgressRange progress, float opaqueFraction = 1.0f)
{
    return blendEdges<sorvane::Rgba8>(workStatus, scale, output, source, workBox, record, progress, opaqueFraction);
}
inline int blendEdges16(blitz::Array<std::uint8_t, 2> workStatus, const sorvane::FloatPoint& scale,
                      blitz::Array<sorvane::Rgba16::Pixel, 2> output, const blitz::Array<sorvane::Rgba16::Pixel, 2>& source,
                      const sorvane::IntBox& workBox, const sorvane::PatchBlendRecord& record,
                      sorvane::ProgressRange progress, float opaqueFraction = 1.0f)
{
    return blendEdges<sorvane::Rgba16>(workStatus, scale, output, source, workBox, record, progress, opaqueFraction);
}
inline int blendEdges32768(blitz::Array<std::uint8_t, 2> workStatus, const sorvane::FloatPoint& scale,
                      blitz::Array<sorvane::Rgba32768::Pixel, 2> output, const blitz::Array<sorvane::Rgba32768::Pixel, 2>& source,
                      const sorvane::IntBox& workBox, const sorvane::PatchBlendRecord& record,
                      sorvane::ProgressRange progress, float opaqueFraction = 1.0f)
{
    return blendEdges<sorvane::Rgba32768>(workStatus, scale, output, source, workBox, record, progress, opaqueFraction);
}

} // namespace dravik::matting
