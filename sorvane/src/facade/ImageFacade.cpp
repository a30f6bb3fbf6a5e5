/*
 * Creates a status image for a library and fills it from the client's pixels when their type is a
 * colour type, or with one uniform status when it is not. The arguments are checked first, then
 * the image is built and filled inside the exception frame, and the client sees either a finished
 * image or null.
 */
#include "facade/FacadeRows.h"
#include "image/PixelViews.h"
#include "image/StatusFromAlpha.h"
#include "session/SvInImage.h"

#include <cstdint>
#include <memory>

namespace sorvane {
namespace {

// The client's image must describe whole rows of whole pixels that the fill can read; a
// type with no alpha is not read, so only its size matters.
bool sourceImageUsable(std::int32_t width, std::int32_t height, std::int32_t rowBytes, std::int32_t pixelType,
                       const void* data)
{
    if (width <= 0 || height <= 0 || SvInImage::statusRowBytes(width) < 0)
        return false;
    if (!isColourType(pixelType))
        return true;
    const std::int64_t pixelBytes = pixelTypeBytes(pixelType);
    // The address must be aligned to a quarter of a pixel. With 8-byte pixels and a width of 100,
    // rows need at least 800 bytes in a multiple of 8, and data must be even.
    const std::int64_t channelBytes = pixelBytes / 4;
    return data != nullptr && std::int64_t(rowBytes) >= std::int64_t(width) * pixelBytes
           && rowBytes % pixelBytes == 0 && reinterpret_cast<std::uintptr_t>(data) % channelBytes == 0;
}

void fillFromClientImage(SvInImage& status, const SvImage& client)
{
    Rows<std::uint8_t> out{static_cast<std::uint8_t*>(status.data), status.rowBytes, status.width, status.height};
    const bool colour = withColourTraits(client.pixelType, [&](auto px) {
        using Px = decltype(px);
        const auto view = colourView<Px>(client);
        statusFromAlpha<Px>(rowsOf(view), out);
    });
    if (!colour)
        statusAllUnassigned(out);
}

} // namespace
} // namespace sorvane

extern "C" SvImage* SvNewStatusImage(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes,
                                     int32_t pixelType, const void* data)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    if (validateLibrary(library) != SvResult::Ok)
        return nullptr;
    if (!sourceImageUsable(width, height, rowBytes, pixelType, data))
        return nullptr;
    SvInImage* made = nullptr;
    // The returned code is dropped because made already tells the result: it stays null unless the
    // block reaches its end.
    guardedCall(rows::kNewStatusImage, [] {}, [&] {
        auto image = std::make_unique<SvInImage>(library, width, height);
        faultPoint("SvNewStatusImage.fill");
        fillFromClientImage(*image, SvImage{width, height, rowBytes, pixelType, const_cast<void*>(data)});
        // Ownership is given up only after the fill, so an exception before this destroys the
        // image.
        made = image.release();
        return SvResult::Ok;
    });
    return made;
}
