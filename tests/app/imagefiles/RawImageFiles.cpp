/*
 * Writes and reads 8-bit and 16-bit images as PNG and TIFF by calling libpng and libtiff directly.
 * A RawImage keeps each sample in 16 bits whatever its depth; the writers pack the samples to the
 * width of the depth and the readers widen them again. libpng leaves a failed call by longjmp, so
 * its reading and writing calls sit in small helpers that hold bare pointers, while the vectors
 * live in the functions that call them. A file that cannot be opened, or whose pixels cannot be
 * transferred, gives false from a writer and an empty optional from a reader.
 */
#include "RawImageFiles.h"

#include <QFile>

#include <png.h>
#include <tiffio.h>

#include <cstdio>

namespace rawfiles {

namespace {

// A count other than 1 or 3 is taken as RGBA.
int pngColourType(int channels)
{
    return channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
}

// Samples in the file's byte layout: one byte, or two big-endian bytes.
std::vector<png_byte> fileBytes(const RawImage& image)
{
    std::vector<png_byte> bytes;
    for (std::uint16_t s : image.samples) {
        if (image.depth == 16)
            bytes.push_back(static_cast<png_byte>(s >> 8));
        // The cast keeps the low eight bits: 0x1234 goes out as 0x12 then 0x34 at depth 16, and an
        // 8-bit sample as this byte alone.
        bytes.push_back(static_cast<png_byte>(s));
    }
    return bytes;
}

// A libpng error jumps back to the setjmp without running destructors. The function therefore owns
// nothing but the two libpng structs; the vectors behind the rows and the open file stay with the
// caller.
bool pngWrite(std::FILE* file, const RawImage* image, bool interlaced, png_bytepp rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Reached a second time, with a non-zero value, when a later libpng call fails, so the structs
    // are freed on this path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image->width, image->height, image->depth, pngColourType(image->channels),
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Makes the seven passes of an Adam7 file itself, which is why it is given the rows of the
    // whole image at once.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct PngRead {
    png_uint_32 width, height;
    int depth, colourType;
};

// Sets its own jump target because a jmp_buf is valid only while the function that called setjmp
// is running; pngReadRows sets a fresh one for the same reason. After a failure the structs still
// belong to the caller.
bool pngReadHeader(png_structp png, png_infop info, std::FILE* file, PngRead* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->depth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    return true;
}

bool pngReadRows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Undoes the interlacing by itself, so interlaced and plain files arrive in the same row
    // layout.
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

RawImage patterned(int width, int height, int depth, int channels)
{
    RawImage image{width, height, depth, channels, {}};
    const std::uint32_t range = depth == 16 ? 65536 : 256;
    // The loops follow the order that RawImage::at indexes, channel innermost. At depth 8 a step
    // in x adds 7919 % 256 = 239, a step in y 25 and a step in channel 167, so direct neighbours
    // differ. Unsigned wrap-around does no harm because both ranges divide 2^32.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                image.samples.push_back(static_cast<std::uint16_t>((x * 7919u + y * 104729u + c * 15485863u) % range));
    return image;
}

bool writePngFile(const QString& path, const RawImage& image, bool interlaced)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    std::vector<png_byte> bytes = fileBytes(image);
    std::vector<png_bytep> rows(image.height);
    // Rows are packed without padding: 5 RGB pixels at depth 16 take 5 * 3 * 2 = 30 bytes.
    const std::size_t rowBytes = std::size_t(image.width) * image.channels * (image.depth / 8);
    for (int y = 0; y < image.height; ++y)
        rows[y] = bytes.data() + y * rowBytes;
    const bool ok = pngWrite(file, &image, interlaced, rows.data());
    // The file is closed whatever pngWrite answered. Buffered bytes may fail to reach the disk
    // only here, so the result of fclose counts as well.
    return std::fclose(file) == 0 && ok;
}

std::optional<RawImage> readPngFile(const QString& path)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngRead header{};
    std::optional<RawImage> result;
    if (pngReadHeader(png, info, file, &header)) {
        RawImage image{int(header.width), int(header.height), header.depth,
                       int(png_get_channels(png, info)), {}};
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<png_byte> bytes(rowBytes * header.height);
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows[y] = bytes.data() + y * rowBytes;
        if (pngReadRows(png, info, rows.data())) {
            // Steps one byte at depth 8 and two at depth 16, where 0x12 followed by 0x34 gives
            // 0x1234.
            for (std::size_t i = 0; i < bytes.size(); i += image.depth / 8)
                image.samples.push_back(image.depth == 16 ? std::uint16_t(bytes[i] << 8 | bytes[i + 1]) : bytes[i]);
            result = image;
        }
    }
    // Both failed reads also arrive here, since the helpers return without freeing anything.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

bool writeTiffFile(const QString& path, const RawImage& image)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.depth);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (image.channels == 4) {
        // Tells readers that the fourth sample is alpha and that the colours are not multiplied by
        // it.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    bool ok = true;
    const std::size_t rowSamples = std::size_t(image.width) * image.channels;
    for (int y = 0; y < image.height && ok; ++y) {
        std::vector<std::uint16_t> wide(image.samples.begin() + y * rowSamples,
                                        image.samples.begin() + (y + 1) * rowSamples);
        // Holds the low byte of each sample for 8-bit files, while 16-bit rows go to libtiff in
        // host byte order. Both vectors are copies, so libtiff may change the row buffer without
        // touching the image.
        std::vector<std::uint8_t> narrow(wide.begin(), wide.end());
        void* row = image.depth == 16 ? static_cast<void*>(wide.data()) : narrow.data();
        ok = TIFFWriteScanline(tiff, row, y, 0) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

std::optional<RawImage> readTiffFile(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return std::nullopt;
    std::uint32_t width = 0, height = 0;
    std::uint16_t depth = 0, channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // These two tags may be absent from a file, and libtiff then gives the standard's default. A
    // missing BitsPerSample reads as 1 and is refused below.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &depth);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    RawImage image{int(width), int(height), depth, channels, {}};
    std::vector<std::uint8_t> line(TIFFScanlineSize(tiff));
    bool ok = depth == 8 || depth == 16;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        ok = TIFFReadScanline(tiff, line.data(), y, 0) >= 0;
        // libtiff has already put 16-bit samples into host byte order, so no bytes are joined here
        // as they are for PNG.
        const auto* wide = reinterpret_cast<const std::uint16_t*>(line.data());
        for (std::size_t i = 0; i < std::size_t(width) * channels; ++i)
            image.samples.push_back(depth == 16 ? wide[i] : line[i]);
    }
    TIFFClose(tiff);
    return ok ? std::optional<RawImage>(image) : std::nullopt;
}

} // namespace rawfiles
