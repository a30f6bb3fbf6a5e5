/*
 * Checks a mask request, works out the box and scale it covers, and runs the generator compiled
 * for the source's pixel type. Handles are checked first, then the rectangle, the sizes, and the
 * patches and forced edges, all before any pixel is written. The generator works on a scratch copy
 * of the affected output box, which is copied back to the client only when the outcome is Written.
 */
#include "facade/FacadeRows.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "mask/DepthEntries.h"
#include "mask/MaskDriver.h"
#include "pool/BandCopies.h"
#include "session/SvInImage.h"
#include "session/SvInSession.h"

#include <cstdint>
#include <optional>

namespace sorvane {
namespace {

constexpr int kOutputCopyBandRows = 128;   // rows of the output copied by one worker at a time

template <class Px>
blitz::Array<typename Px::Pixel, 2> wrapDescriptor(const SvImageDescriptor& d)
{
    using Pixel = typename Px::Pixel;
    // The stride is counted in pixels, so 4096 row bytes of 4-byte pixels give 1024.
    return unownedView(static_cast<Pixel*>(d.data), d.width, d.height,
                       std::ptrdiff_t(d.rowBytes) / std::ptrdiff_t(sizeof(Pixel)));
}

} // namespace
} // namespace sorvane

extern "C" int SvGenerateMask(const SvRect* rectangle, SvSession* handle, SvImageDescriptor output,
                              SvImageDescriptor source, SvImage* statusHandle, const SvForcedEdgeLine* forcedEdges,
                              std::uint32_t forcedEdgeCount, float autoBlendWidth, float blendRatio,
                              const SvPatchBlend* patches, std::uint32_t patchCount)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(statusHandle, handle, image, session); code != SvResult::Ok)
        return code;
    // A ratio out of range is clamped, not refused: -0.5 becomes 0 and 1.7 becomes 1.
    if (blendRatio < 0.0f)
        blendRatio = 0.0f;
    else if (blendRatio > 1.0f)
        blendRatio = 1.0f;

    // Box bounds are inclusive and ordered top, left, bottom, right: an image 100 wide and 50 high
    // gives (0, 0, 49, 99).
    const IntBox statusDomain(0, 0, image->height - 1, image->width - 1);
    IntBox workBox = statusDomain;
    std::optional<IntBox> rectangleBox;
    if (rectangle != nullptr) {
        // Summed in 64 bits because the int sum could overflow: y and height of 2000000000 give
        // 3999999999, which is refused below before the narrowing to int.
        const std::int64_t bottom = std::int64_t(rectangle->y) + rectangle->height - 1;
        const std::int64_t right = std::int64_t(rectangle->x) + rectangle->width - 1;
        if (bottom > INT_MAX || right > INT_MAX || bottom < INT_MIN || right < INT_MIN)
            return SvResult::NotDone;
        intersectBoxInPlace(workBox, IntBox(rectangle->y, rectangle->x, int(bottom), int(right)));
        // Set only when the client passed a rectangle, and then to the clipped box; otherwise the
        // request carries no box at all.
        rectangleBox = workBox;
    }
    if (isBoxEmpty(workBox))
        return SvResult::NotDone;
    const int k = maskScaleFactor(output.height, output.width, image->height, image->width);
    if (k == 0 || output.width != source.width || output.height != source.height)
        return SvResult::NotDone;
    if (!session->statusImageFits(*image) || !patchBlendsUsable(patches, patchCount, statusDomain) ||
        !forcedEdgesUsable(forcedEdges, forcedEdgeCount))
        return SvResult::NotDone;
    const IntBox outputBox = maskOutputBox(workBox, k, output.height, output.width);

    MaskRequest request;
    request.workBox = rectangleBox;
    request.scale = FloatPoint(float(k), float(k));
    request.forcedEdges = forcedEdges;
    request.forcedEdgeCount = forcedEdgeCount;
    request.autoBlendWidth = autoBlendWidth;
    request.blendRatio = blendRatio;
    request.patches = patches;
    request.patchCount = patchCount;

    // This value survives when no traits match the source's pixel type or when either buffer fails
    // its check inside the lambda. Only the source's type picks Px, and the output is viewed
    // through the same traits.
    int code = SvResult::NotDone;
    withColourTraits(source.pixelType, [&](auto traits) {
        using Px = decltype(traits);
        using Pixel = typename Px::Pixel;
        if (!clientPixelsUsable<Px>(output) || !clientPixelsUsable<Px>(source))
            return;
        code = guardedCall(
            rows::kGenerateMask, [&] { markLibraryDead(session); },
            [&] {
                blitz::Array<Pixel, 2> client = wrapDescriptor<Px>(output);
                const blitz::Array<Pixel, 2> sourceView = wrapDescriptor<Px>(source);
                // The run composes into a copy, so a failed or cancelled call leaves the
                // client's output as it was. Both copies go in bands on the pool.
                blitz::Array<Pixel, 2> scratch;
                resizeArrayToBox(outputBox, scratch);
                // The scratch starts with the client's present pixels, so any the generator leaves
                // alone go back unchanged.
                copyOverBoxInBands(scratch, client, outputBox, kOutputCopyBandRows, ProgressRange());
                const MaskOutcome outcome =
                    DepthEntries<Px>::generateMask(scratch, sourceView, *session, *image, request);
                if (outcome == MaskOutcome::Written)
                    copyOverBoxInBands(client, scratch, outputBox, kOutputCopyBandRows, ProgressRange());
                return rows::resultCode(outcome);
            });
    });
    return code;
}
