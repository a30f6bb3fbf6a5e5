/*
 * Runs the layer exchange with the host: describes the wanted planes and rectangles in the filter
 * record, lets advanceState supply the buffers, and copies them into an input image and an output
 * image. createImages must come first; returnImage later writes the output image back into the
 * host's current output buffer. The mode table drives both directions, and depth_ records which
 * pair of images, 8-bit or 16-bit, is complete. Layers that cannot be handled are refused with a
 * log line and a reason for the user rather than with an error code, and returnImage writes
 * nothing when mode, depth or size no longer match.
 */
#include "HostImageExchange.h"

#include "HostCmykRows.h"
#include "HostPixelRows.h"
#include "HostResults.h"

#include "model/TsSourceImage.h"
#include "support/Logger.h"

#include <QCoreApplication>

#include <climits>
#include <cstring>
#include <new>

namespace hostplugin {

// What is asked of the host per image mode; the last plane is transparency.
struct ModeLayout {
    // Compared with the record's imageMode to find the entry.
    std::int16_t mode;
    // Bytes from one pixel to the next, equal to (hiPlane + 1) * planeBytes: 16-bit CMYK has (4 +
    // 1) * 2 = 10.
    std::int16_t columnBytes;
    std::int16_t planeBytes;
    // Counted from 0, so 3 asks for four planes.
    std::int16_t hiPlane;
    // Selects the image pair and is what depth_ becomes once that pair is filled.
    int depth;
    bool cmyk;
};

namespace {

// A mode that is not listed is refused by createImages and ignored by returnImage. A new entry
// also needs a look at the switch in returnImage, whose default branch converts to CMYK.
constexpr ModeLayout kModeLayouts[] = {
    {kHostModeRGB, 4, 1, 3, HostImageExchange::Depth8, false},
    {kHostModeCMYK, 5, 1, 4, HostImageExchange::Depth8, true},
    {kHostModeRGB48, 8, 2, 3, HostImageExchange::Depth16, false},
    {kHostModeCMYK64, 10, 2, 4, HostImageExchange::Depth16, true},
};

// The pointer refers to the constant table and stays valid; null means the mode is not supported.
const ModeLayout* layoutOf(std::int16_t mode)
{
    for (const ModeLayout& layout : kModeLayouts)
        if (layout.mode == mode)
            return &layout;
    return nullptr;
}

void log(const QString& text)
{
    appLog() << text;
}

// Status-bar texts: the bar's permanent widgets leave room for about 45 characters.
QString userText(const char* text)
{
    return QCoreApplication::translate("HostImageExchange", text);
}

// Narrows to 16 bits without a check. createImages passes coordinates that came from the 16-bit
// filterRect whenever this path is taken, so they fit; other callers must keep to that range.
void setRect(HostRect& rect, std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
{
    rect = {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
            static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right)};
}

// Width and height of the rectangle; 0 when it is empty, inverted or too wide for an image.
bool rectSize(const HostVRect& rect, int& width, int& height)
{
    // Widened before subtracting, because 32-bit edges can lie further apart than an int holds:
    // 2000000000 - (-2000000000) is 4000000000.
    const long long w = static_cast<long long>(rect.right) - rect.left;
    const long long h = static_cast<long long>(rect.bottom) - rect.top;
    // The width limit keeps width * 8, the bytes in a row of 16-bit four-channel pixels, within an
    // int.
    const bool usable = w > 0 && h > 0 && w <= INT_MAX / 8 && h <= INT_MAX;
    width = usable ? static_cast<int>(w) : 0;
    height = usable ? static_cast<int>(h) : 0;
    return usable;
}

HostRows hostRows(void* data, std::int32_t rowBytes, int width, int height, const ModeLayout& layout)
{
    return {static_cast<unsigned char*>(data), rowBytes, width, height, layout.columnBytes};
}

// A row length that is not a multiple of 4 would put later rows off the boundary even if the first
// row is on it.
bool fourByteAligned(const void* data, std::int32_t rowBytes)
{
    return reinterpret_cast<std::uintptr_t>(data) % 4 == 0 && rowBytes % 4 == 0;
}

// The output image starts as a copy of the input image; RGB layers fill both in one pass.
template <class Channel>
void fillImages(const SPBasicSuite* basic, const ModeLayout& layout, const HostRows& in,
                HostImage<Channel>& input, HostImage<Channel>& output)
{
    // Allocating drops the earlier pixels of both images, so views taken before this point are no
    // longer valid.
    input.allocate(in.width, in.height);
    output.allocate(in.width, in.height);
    if (!layout.cmyk) {
        readRgbRows<Channel>(in, input.view(), output.view());
        return;
    }
    // Only the input goes through the suite. The output is copied from the result, which saves a
    // second conversion and makes the two images identical.
    readCmykRows<Channel>(basic, in, input.view());
    const RgbaView<Channel> source = input.view();
    // One copy covers the whole image because both were allocated with the same size and have
    // packed rows.
    std::memcpy(output.view().data, source.data,
                static_cast<std::size_t>(source.rowBytes) * static_cast<std::size_t>(source.height));
}

// Guards the write-back against a filter rectangle that differs from the one the images were made
// for.
template <class Channel>
bool imageFits(const HostImage<Channel>& image, int width, int height)
{
    const RgbaView<Channel> view = image.view();
    return !view.empty() && view.width == width && view.height == height;
}

} // namespace

// A true answer also proves that record_ and bigDocumentData are not null; the rectangle methods
// dereference both on the strength of it.
bool HostImageExchange::uses32BitCoordinates() const
{
    return record_ && record_->bigDocumentData && record_->bigDocumentData->PluginUsing32BitCoordinates;
}

HostVRect HostImageExchange::filterRect() const
{
    if (!record_)
        return {};
    if (uses32BitCoordinates())
        return record_->bigDocumentData->filterRect32;
    const HostRect& r = record_->filterRect;
    return {r.top, r.left, r.bottom, r.right};
}

// Without a record this does nothing.
void HostImageExchange::setInRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
{
    if (uses32BitCoordinates())
        record_->bigDocumentData->inRect32 = {top, left, bottom, right};
    else if (record_)
        setRect(record_->inRect, top, left, bottom, right);
}

void HostImageExchange::setOutRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
{
    if (uses32BitCoordinates())
        record_->bigDocumentData->outRect32 = {top, left, bottom, right};
    else if (record_)
        setRect(record_->outRect, top, left, bottom, right);
}

// createImages sets only the input and output rectangles, so a caller that wants a mask has to
// call this itself.
void HostImageExchange::setMaskRect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right)
{
    if (uses32BitCoordinates())
        record_->bigDocumentData->maskRect32 = {top, left, bottom, right};
    else if (record_)
        setRect(record_->maskRect, top, left, bottom, right);
}

// The request is written first, then the host is asked, and only then is the layer judged. A
// refusal therefore still answers kResultNoError, and noImageReason() is how the caller tells it
// from success.
std::int16_t HostImageExchange::createImages()
{
    FilterRecord* record = record_;
    if (!record || !record->advanceState) {
        log(QStringLiteral("createImages: no filter record to ask"));
        return kResultParamError;
    }
    // Cleared before anything can fail, so a reason from an earlier run does not survive into this
    // one.
    noImageReason_.clear();
    const HostVRect rect = filterRect();
    const ModeLayout* layout = layoutOf(record->imageMode);
    // A layer without its transparency plane cannot give the planes the table asks for.
    const bool transparent = layout && record->planes > layout->hiPlane;
    // RGB with 4 planes passes, since 4 > 3; with 3 planes it does not, and the record keeps the
    // planes and bytes it came with.
    if (transparent) {
        record->inColumnBytes = layout->columnBytes;
        record->inPlaneBytes = layout->planeBytes;
        record->inLoPlane = 0;
        record->inHiPlane = layout->hiPlane;
    }
    // The output is asked for in the same layout as the input, because one ModeLayout describes
    // both buffers in makeImages.
    record->outColumnBytes = record->inColumnBytes;
    record->outPlaneBytes = record->inPlaneBytes;
    record->outLoPlane = record->inLoPlane;
    record->outHiPlane = record->inHiPlane;
    setInRect(rect.top, rect.left, rect.bottom, rect.right);
    setOutRect(rect.top, rect.left, rect.bottom, rect.right);

    // Called even for a layer that is refused below. The buffer pointers and row lengths are read
    // from the record only after this call, and an error goes back to the caller unchanged.
    if (const std::int16_t error = record->advanceState())
        return error;

    if (!layout) {
        refuse(QStringLiteral("Unhandled colour mode"),
               userText("No image: the color mode is not supported."));
        return kResultNoError;
    }
    if (!transparent) {
        refuse(QStringLiteral("Layer without transparency (planes = %1): unhandled").arg(record->planes),
               userText("No image: the layer has no transparency."));
        return kResultNoError;
    }
    int width = 0;
    int height = 0;
    if (!rectSize(rect, width, height)) {
        refuse(QStringLiteral("Empty filter rectangle: no image"), userText("No image: the filter area is empty."));
        return kResultNoError;
    }
    // The engine makes no cut-out of one pixel: the user would work for a result that never
    // comes, and "Save and Apply" would end with nothing.
    if (width == 1 && height == 1) {
        refuse(QStringLiteral("Single-pixel layer: no image"),
               userText("No image: the layer is a single pixel, which gives no cut-out."));
        return kResultNoError;
    }
    makeImages(*layout, width, height);
    return kResultNoError;
}

// Expects createImages to have checked the record, the mode, the transparency plane and the size,
// and advanceState to have succeeded.
void HostImageExchange::makeImages(const ModeLayout& layout, int width, int height)
{
    const FilterRecord& record = *record_;
    const HostRows in = hostRows(record.inData, record.inRowBytes, width, height, layout);
    const HostRows out = hostRows(record.outData, record.outRowBytes, width, height, layout);
    // The output buffer is only checked here, not written; a layer that could not take the result
    // back is refused before any work is done on it.
    if (!in.usable() || !out.usable()) {
        refuse(QStringLiteral("Host buffers do not hold the filter rectangle: no image"),
               userText("No image: the host sent part of the layer."));
        return;
    }
    // The long long factor keeps width * 4 from overflowing. A width of 5 needs rows of exactly 20
    // bytes; 24 would be aligned but not packed.
    const bool packed = fourByteAligned(record.inData, record.inRowBytes)
        && fourByteAligned(record.outData, record.outRowBytes) && in.rowBytes == width * 4LL
        && out.rowBytes == width * 4LL;
    // Applies to 8-bit RGB alone; the other modes go on with padded rows.
    if (layout.mode == kHostModeRGB && !packed) {
        refuse(QStringLiteral("Alignment or rowLength wrong: Repacking required."),
               userText("No image: layer too large or rows not packed."));
        return;
    }
    // Filling can throw, on allocation or in the colour-space suite. depth_ then stays at NoDepth,
    // so returnImage and sourceImages leave the unfinished images alone.
    depth_ = NoDepth; // until both images are whole
    if (layout.mode == kHostModeRGB)
        log(QStringLiteral("About to create image"));
    if (layout.mode == kHostModeCMYK)
        log(QStringLiteral("CMYK mode"));
    if (layout.depth == Depth8)
        fillImages(record.sSPBasic, layout, in, input8_, output8_);
    else
        fillImages(record.sSPBasic, layout, in, input16_, output16_);
    depth_ = layout.depth;
    if (layout.mode == kHostModeRGB)
        log(QStringLiteral("Created images"));
}

// Does not leave the calling method; each caller returns right after it.
void HostImageExchange::refuse(const QString& logText, const QString& reason)
{
    log(logText);
    noImageReason_ = reason;
}

std::int16_t HostImageExchange::returnImage()
{
    const ModeLayout* layout = record_ ? layoutOf(record_->imageMode) : nullptr;
    // NoDepth is -1 and matches no entry's depth, so this also covers the case where no images
    // were made.
    if (!layout || depth_ != layout->depth)
        return kResultNoError;
    int width = 0;
    int height = 0;
    // The answer can be ignored: an unusable rectangle gives 0 by 0, which does not fit an image
    // made with a positive size.
    rectSize(filterRect(), width, height);
    // Taken from the record afresh, since the host's buffer may not be the one createImages saw.
    const HostRows out = hostRows(record_->outData, record_->outRowBytes, width, height, *layout);
    const bool fits = layout->depth == Depth8 ? imageFits(output8_, width, height)
                                              : imageFits(output16_, width, height);
    if (!out.usable() || !fits) {
        log(QStringLiteral("returnImage: the host's output does not match the image; nothing returned"));
        return kResultNoError;
    }
    switch (layout->mode) {
    case kHostModeRGB:
        log(QStringLiteral("About to return image"));
        writeRgbRows(output8_.view(), out);
        break;
    // Returns at once, so this mode logs neither the start nor the end of the write-back.
    case kHostModeRGB48:
        writeRgbRows(output16_.view(), out);
        return kResultNoError;
    // Reached only by the two CMYK modes, because layoutOf gives no mode outside the table.
    default:
        log(layout->depth == Depth8 ? QStringLiteral("About to return CMYK image")
                                    : QStringLiteral("About to return CMYK 16bit image"));
        try {
            if (layout->depth == Depth8)
                writeCmyk8(record_->sSPBasic, output8_.view(), out);
            else
                writeCmyk16(record_->sSPBasic, output16_.view(), out);
        } catch (const std::bad_alloc&) {
            log(QStringLiteral("returnImage: out of memory; the host's output is left as it was"));
            // The return value stays kResultNoError; the failure travels through error() instead.
            // Only an allocation failure is handled this way, and a colour-space failure passes on
            // to the caller.
            error_ = kResultMemoryFull;
            return kResultNoError;
        }
    }
    log(QStringLiteral("Returned image"));
    return kResultNoError;
}

// The handle the host hands out is disposed of here, whether or not its text could be read.
QString HostImageExchange::documentTitle() const
{
    const PropertyProcs* properties = record_ ? record_->propertyProcs : nullptr;
    const HandleProcs* handles = record_ ? record_->handleProcs : nullptr;
    if (!properties || !properties->getPropertyProc || !handles)
        return {};
    HostHandle handle = nullptr;
    if (properties->getPropertyProc(kHostPropertySignature, kHostPropertyTitle, 0, nullptr, &handle) != 0
        || !handle)
        return {};
    QString title;
    const std::int32_t size = handles->getSizeProc ? handles->getSizeProc(handle) : 0;
    const char* text = size > 0 && handles->lockProc ? handles->lockProc(handle, 0) : nullptr;
    // The length is passed explicitly, so the text needs no terminating zero. QString makes its
    // own copy, which must happen before the handle is disposed of.
    if (text)
        title = QString::fromLatin1(text, size);
    if (handles->disposeProc)
        handles->disposeProc(handle);
    return title;
}

// The source images read the exchange's pixels in place, so running createImages again while they
// are in use would free the storage under them.
HostSourceImages HostImageExchange::sourceImages(const QString& name)
{
    HostSourceImages images;
    if (depth_ == Depth8) {
        images.input = std::make_unique<TsSourceImage>(input8_.view(), name);
        images.output = std::make_unique<TsSourceImage>(output8_.view(), name);
    } else if (depth_ == Depth16) {
        images.input = std::make_unique<TsSourceImage>(input16_.view(), name);
        images.output = std::make_unique<TsSourceImage>(output16_.view(), name);
    }
    return images;
}

} // namespace hostplugin
