/*
 * Reduces one client image of pixel type 1 into another by a factor of 1, 2, 4 or 8 taken from
 * their sizes. No library or session takes part, so only the pixel types, the buffers and the
 * factor are checked.
 */
#include "facade/FacadeRows.h"
#include "image/PixelViews.h"
#include "progress/SvInProgress.h"
#include "scale/ReduceImage.h"

#include <cstdint>
#include <algorithm>

namespace sorvane {
namespace {

// A descriptor of pixel type 1 seen as 4-byte pixels, row stride row bytes / 4.
template <class T>
Rows<T> rowsOfRgba8(const SvImageDescriptor& d)
{
    return {static_cast<T*>(d.data), d.rowBytes / 4, d.width, d.height};
}

void copyRows(Rows<Rgba8::Pixel> dst, Rows<const Rgba8::Pixel> src)
{
    // Copied row by row because the two strides may differ; bytes past the width of a row are left
    // as they are.
    for (int y = 0; y < src.height; ++y)
        std::copy_n(src.row(y), src.width, dst.row(y));
}

} // namespace
} // namespace sorvane

extern "C" int SvScaleImage(SvImageDescriptor destination, SvImageDescriptor source)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    if (destination.pixelType != 1 || source.pixelType != 1)
        return SvResult::NotDone;
    return guardedCall(rows::kScaleImage, [] {}, [&] {
        const ProgressSettings settings = progressSettingsFor(Operation::ScaleImage);
        // Made inside the guarded block, so an exception from it also becomes a result code; for
        // this function every exception, a cancellation included, gives Failure.
        SvInProgress progress(settings.callback, settings.cancellable, settings.title);
        if (!clientPixelsUsable<Rgba8>(destination) || !clientPixelsUsable<Rgba8>(source))
            return SvResult::NotDone;
        const int factor = scale::reductionFactor(destination.width, destination.height, source.width,
                                                  source.height);
        using Px = Rgba8;
        const auto dst = rowsOfRgba8<Px::Pixel>(destination);
        const auto src = rowsOfRgba8<const Px::Pixel>(source);
        // Factor 1 needs no filtering and is a plain copy; an unlisted factor gives NotDone with
        // the destination unwritten.
        switch (factor) {
        case 1: copyRows(dst, src); break;
        case 2: scale::reduceImage<Px, 2>(dst, src); break;
        case 4: scale::reduceImage<Px, 4>(dst, src); break;
        case 8: scale::reduceImage<Px, 8>(dst, src); break;
        default: return SvResult::NotDone;
        }
        return SvResult::Ok;
    });
}
