/*
 * Encodes pixel buffers through the banded writer and decodes PNG bytes back, trying the banded
 * reader first and libpng when that declines. The libpng route is layered around setjmp: decode
 * owns the libpng structs, decodeInto owns the C++ objects, and readHeader and readRows make the
 * calls that can jump. The same read struct passes through both, header first, so that depth,
 * colour type and size are judged before pixels are allocated. Two further functions look only at
 * the header's claimed size.
 */
#include "io/BufferPng.h"

#include "io/BandedPng.h"
#include "io/ImageSizeLimit.h"
#include "io/PngJump.h"

#include <png.h>

#include <QtEndian>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct MemorySource {
    const QByteArray* bytes;
    qsizetype at = 0;
};

void readFromArray(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below never runs past the end of the array.
    if (png_size_t(source->bytes->size() - source->at) < length)
        png_error(png, "end of data");
    std::memcpy(data, source->bytes->constData() + source->at, length);
    source->at += qsizetype(length);
}

// No object with a destructor lives in the functions that call setjmp.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
};

bool readHeader(png_structp png, png_infop info, MemorySource* source, Header* header)
{
    // The jump target must be set before the first libpng call that can fail, and it is valid only
    // while this function is running.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromArray);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colourType, &interlace,
                 nullptr, nullptr);
    return true;
}

template <class Channel>
bool readRows(png_structp png, png_infop info, const Header* header, png_bytepp rows)
{
    // Set afresh, because the target from readHeader died when that function returned.
    if (setjmp(png_jmpbuf(png)))
        return false;
    // PNG stores 16-bit samples high byte first; the swap gives the byte order of a little-endian
    // machine.
    if (sizeof(Channel) == 2)
        png_set_swap(png);
    png_set_bgr(png);
    // The filler makes RGB rows four channels wide with full alpha, the same layout as RGBA rows.
    if (header->colourType == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, sizeof(Channel) == 2 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Checks the row size after the transforms, since png_read_image writes that many bytes
    // through each row pointer. A 100-pixel row must come to 400 bytes at 8 bits or 800 at 16.
    if (png_get_rowbytes(png, info) != 4 * sizeof(Channel) * png_size_t(header->width))
        return false;
    png_read_image(png, rows);
    // Reads on to the end of the file, so damage after the last row still fails the decode.
    png_read_end(png, nullptr);
    return true;
}

bool acceptable(const Header& h, int depth)
{
    return h.depth == depth && (h.colourType == PNG_COLOR_TYPE_RGB || h.colourType == PNG_COLOR_TYPE_RGB_ALPHA)
           && acceptableImageSize(h.width, h.height);
}

template <class Channel>
bool decodeInto(png_structp png, png_infop info, const QByteArray& bytes, RgbaBuffer<Channel>& out)
{
    MemorySource source{&bytes};
    Header header;
    if (!readHeader(png, info, &source, &header) || !acceptable(header, 8 * int(sizeof(Channel))))
        return false;
    RgbaBuffer<Channel> buffer;
    buffer.allocate(int(header.width), int(header.height));
    const RgbaView<Channel> view = buffer.view();
    // The row table and the buffer live here, outside the function that calls setjmp, so an error
    // jump does not skip their destructors.
    std::vector<png_bytep> rows(header.height);
    for (int y = 0; y < view.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(view.row(y));
    if (!readRows<Channel>(png, info, &header, rows.data()))
        return false;
    out = std::move(buffer);
    return true;
}

template <class Channel>
bool decode(const QByteArray& bytes, RgbaBuffer<Channel>& out)
{
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0)
        return false;
    // A refusal leaves out untouched, so libpng can start again from the same bytes.
    if (bandedpng::readBandedPng(bytes, out))
        return true;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpOnError, pngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    try {
        ok = info && decodeInto(png, info, bytes, out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Reached on success, failure and caught allocation failure alike; a struct that was not
    // created is passed as null.
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return ok;
}

} // namespace

namespace {

std::atomic<void (*)()> encodeHook{nullptr};

template <class Channel>
QByteArray encodeWithHook(const RgbaView<Channel>& view)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread changes the
    // hook in between.
    if (void (*hook)() = encodeHook.load())
        hook();
    return bandedpng::writeBandedPng(view);
}

} // namespace

QByteArray encodeRgbaPng(const RgbaView8& view) { return encodeWithHook(view); }
QByteArray encodeRgbaPng(const RgbaView16& view) { return encodeWithHook(view); }

void setBufferEncodeHookForTesting(void (*hook)())
{
    encodeHook = hook;
}
bool decodeRgbaPng(const QByteArray& png, RgbaBuffer8& out) { return decode(png, out); }
bool decodeRgbaPng(const QByteArray& png, RgbaBuffer16& out) { return decode(png, out); }

bool pngClaimedSize(const QByteArray& png, std::uint32_t* width, std::uint32_t* height, int* depth, int* colourType)
{
    // Signature (8), then the first chunk, which must be IHDR: length 13, type, width, height,
    // bit depth, colour type.
    constexpr qsizetype kSizeEnd = 8 + 4 + 4 + 8;
    const bool layoutAsked = depth || colourType;
    const auto* d = reinterpret_cast<const unsigned char*>(png.constData());
    // Size alone needs 24 bytes; depth and colour type sit in the next two, so asking for either
    // needs 26.
    if (png.size() < kSizeEnd + (layoutAsked ? 2 : 0) || png_sig_cmp(d, 0, 8) != 0
        || qFromBigEndian<quint32>(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return false;
    *width = qFromBigEndian<quint32>(d + 16);
    *height = qFromBigEndian<quint32>(d + 20);
    if (depth)
        *depth = d[24];
    if (colourType)
        *colourType = d[25];
    return true;
}

ImageReadProblem pngSizeProblem(const QByteArray& png, std::uint64_t bytesPerPixel)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Bytes without a readable header report no problem here and are left for the decoder to
    // refuse.
    if (!pngClaimedSize(png, &width, &height))
        return {};
    return ImageReadProblem::ofSize(width, height, bytesPerPixel);
}
