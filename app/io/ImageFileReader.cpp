#include "io/ImageFileReader.h"

#include "io/ExifReader.h"
#include "io/ImageSizeLimit.h"
#include "io/JpegTurnReader.h"
#include "io/MemoryBudget.h"
#include "io/PngJump.h"
#include "io/QuarterTurn.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Whether a header's size may be decoded into images of imageBytesPerPixel; else the problem
// says why. Checked before the pixels' memory is taken.
bool acceptedSize(std::uint64_t width, std::uint64_t height, std::uint64_t imageBytesPerPixel,
                  ImageReadProblem* problem)
{
    const ImageReadProblem sized = ImageReadProblem::ofSize(width, height, imageBytesPerPixel);
    if (!sized)
        return true;
    if (problem)
        *problem = sized;
    return false;
}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    bool transparency = false;
};

// libpng leaves these two by longjmp on an error: no object with a destructor lives here.
bool readPngHeader(png_structp png, png_infop info, PngHeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colourType, &interlace,
                 nullptr, nullptr);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

bool readPngRows(png_structp png, png_infop info, const PngHeader* header, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_swap(png); // 16-bit samples are big-endian in the file
    png_set_bgr(png);
    if (header->colourType == PNG_COLOR_TYPE_RGB) {
        if (header->transparency)
            png_set_tRNS_to_alpha(png);
        else
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 8 * static_cast<png_size_t>(header->width))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool isPngFile(std::FILE* file)
{
    png_byte signature[8];
    return std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

bool readPngFile(std::FILE* file, RgbaBuffer16& out, ImageReadProblem* problem)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpOnError, pngIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info) {
        png_init_io(png, file);
        png_set_sig_bytes(png, 8);
        PngHeader header;
        if (readPngHeader(png, info, &header) && header.depth == 16
            && (header.colourType == PNG_COLOR_TYPE_RGB || header.colourType == PNG_COLOR_TYPE_RGB_ALPHA)
            && acceptedSize(header.width, header.height, kImageBytesPerPixel16, problem)) {
            RgbaBuffer16 buffer;
            buffer.allocate(static_cast<int>(header.width), static_cast<int>(header.height));
            const RgbaView16 view = buffer.view();
            std::vector<png_bytep> rows(header.height);
            for (int y = 0; y < view.height; ++y)
                rows[y] = reinterpret_cast<png_bytep>(view.row(y));
            ok = readPngRows(png, info, &header, rows.data());
            if (ok)
                out = std::move(buffer);
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return ok;
}

int silentTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

TIFF* openTiffSilently(const QByteArray& path)
{
    const OpenedFile file = openRegularFile(path.constData());
    if (file.fd < 0)
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFF* tiff = nullptr;
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options, silentTiffMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, silentTiffMessage, nullptr);
        tiff = TIFFFdOpenExt(file.fd, path.constData(), "r", options); // closes the descriptor
        TIFFOpenOptionsFree(options);
    }
    if (!options)
        ::close(file.fd);
    return tiff;
}

bool isRgb16Tiff(TIFF* tiff)
{
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0;
    return TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) && bits == 16
           && TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) && samples == 3
           && TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_RGB
           && TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) && planar == PLANARCONFIG_CONTIG
           && TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) && format == SAMPLEFORMAT_UINT
           && !TIFFIsTiled(tiff);
}

bool readTiffRows(TIFF* tiff, RgbaBuffer16& out, ImageReadProblem* problem)
{
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)
        || TIFFScanlineSize64(tiff) != 6 * std::uint64_t{width} || !acceptedSize(width, height, kImageBytesPerPixel16, problem))
        return false;
    RgbaBuffer16 buffer;
    buffer.allocate(static_cast<int>(width), static_cast<int>(height));
    const RgbaView16 view = buffer.view();
    std::vector<std::uint16_t> line(3 * std::size_t{width});
    for (int y = 0; y < view.height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return false;
        std::uint16_t* dst = view.row(y);
        const std::uint16_t* src = line.data();
        for (int x = 0; x < view.width; ++x, dst += 4, src += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 0xFFFF;
        }
    }
    out = std::move(buffer);
    return true;
}

// The turn (clockwise on screen) and the left-right mirror that follows it.
struct Turn {
    int degrees;
    bool mirror;
};

Turn turnOf(int orientation)
{
    switch (orientation) {
    case 2: return {0, true};
    case 3: return {180, false};
    case 4: return {180, true};
    case 5: return {90, true}; // transpose
    case 6: return {90, false};
    case 7: return {-90, true}; // transverse
    case 8: return {-90, false};
    default: return {0, false};
    }
}

} // namespace

bool readPng16(const QString& path, RgbaBuffer16& out, ImageReadProblem* problem)
{
    const FilePointer file(openRegularFileStream(QFile::encodeName(path).constData()));
    try {
        return file && isPngFile(file.get()) && readPngFile(file.get(), out, problem);
    } catch (const std::bad_alloc&) {
        if (problem)
            problem->kind = ImageReadProblem::OutOfMemory;
        return false;
    }
}

bool readTiff16(const QString& path, RgbaBuffer16& out, ImageReadProblem* problem)
{
    const std::unique_ptr<TIFF, TiffCloser> tiff(openTiffSilently(QFile::encodeName(path)));
    try {
        return tiff && isRgb16Tiff(tiff.get()) && readTiffRows(tiff.get(), out, problem);
    } catch (const std::bad_alloc&) {
        if (problem)
            problem->kind = ImageReadProblem::OutOfMemory;
        return false;
    }
}

QImage applyExifOrientation(QImage image, int orientation)
{
    // The four that swap the axes take one tiled pass over 32-bit pixels.
    QuarterTurn quarter;
    if (image.depth() == 32 && quarterTurnOfOrientation(orientation, &quarter))
        return quarterTurned(image, quarter);
    const Turn turn = turnOf(orientation);
    // Quarter turns and mirrors move whole pixels: the toolkit copies them exactly. The
    // mirror works in place on the turned copy.
    if (turn.degrees)
        image = image.transformed(QTransform().rotate(turn.degrees));
    return turn.mirror ? std::move(image).mirrored(true, false) : image;
}

void allowFullSizeToolkitImages()
{
    // The reader's limit is in megabytes of the decoded image; RGBA64 (8 bytes a pixel) is
    // the widest it decodes to. The pixel count and the machine's memory are checked before.
    QImageReader::setAllocationLimit(int((kMaxImagePixels * 8) >> 20));
}

namespace {

void (*imageCheckedHook)() = nullptr;

// Why the toolkit's reader gave no image.
ImageReadProblem toolkitProblem(const QImageReader& reader, const QByteArray& suffix)
{
    ImageReadProblem problem;
    const bool knownSuffix = suffix == "jpg" || QImageReader::supportedImageFormats().contains(suffix);
    if (reader.error() == QImageReader::UnsupportedFormatError && !knownSuffix) {
        problem.kind = ImageReadProblem::UnsupportedFormat;
        problem.detail = QString::fromLatin1(suffix);
    } else {
        problem.kind = ImageReadProblem::Damaged;
        problem.detail = reader.errorString();
    }
    return problem;
}

// A header may claim any size: it is checked before the pixels' memory is taken (formats
// that give no size are left to the reader's own limit).
bool sizeAccepted(QImageReader& reader, ImageReadProblem* problem)
{
    const QSize size = reader.size();
    return !size.isValid()
        || acceptedSize(std::uint64_t(size.width()), std::uint64_t(size.height()), kImageBytesPerPixel8, problem);
}

// The reader's own turn stays off: the orientation is applied once, by the caller.
QImage readUnturned(QImageReader& reader, const QByteArray& suffix, ImageReadProblem* problem)
{
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        *problem = toolkitProblem(reader, suffix);
    return image;
}

// What a read says besides the pixels.
struct ReadNotes {
    ImageReadProblem* problem;
    bool* opaque;
    bool* partlyRead;
};

// The checked descriptor's JPEG through libjpeg, upright; null when libjpeg refused it (a
// problem) or left it to the toolkit (none).
QImage readDirectJpeg(int fd, int orientation, const ReadNotes& notes)
{
    QuarterTurn quarter;
    const bool swapsAxes = quarterTurnOfOrientation(orientation, &quarter);
    JpegDecode direct = swapsAxes ? readTurnedJpeg(fd, quarter) : readJpegFile(fd);
    *notes.problem = direct.problem;
    if (direct.image.isNull())
        return {};
    *notes.opaque = true; // libjpeg fills the fourth byte with 255
    *notes.partlyRead = direct.partlyRead;
    return swapsAxes ? std::move(direct.image) : applyExifOrientation(std::move(direct.image), orientation);
}

QImage readOpenedToolkitImage(QFile& file, const QString& path, const ReadNotes& notes)
{
    ImageReadProblem* problem = notes.problem;
    // The contents choose the reader (the file was opened by descriptor, so the reader sees
    // no name); a file no reader recognises is tried once more as its suffix says, as the
    // reader does for a name. Every read takes the bytes of this descriptor, whose header
    // was checked: the name may have been given to another file since.
    QImageReader reader(&file);
    if (!sizeAccepted(reader, problem))
        return {};
    if (imageCheckedHook)
        imageCheckedHook();
    const QByteArray encodedName = QFile::encodeName(path);
    const int orientation = exif::readJpegDescriptorOrientation(file.handle(), encodedName.constData());
    if (reader.format() == "jpeg") {
        QImage direct = readDirectJpeg(file.handle(), orientation, notes);
        if (!direct.isNull() || *problem)
            return direct;
    }
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    QImage image = readUnturned(reader, suffix, problem);
    if (image.isNull() && reader.error() == QImageReader::UnsupportedFormatError && !suffix.isEmpty()
        && file.seek(0)) {
        QImageReader bySuffix(&file, suffix);
        if (!sizeAccepted(bySuffix, problem))
            return {};
        image = readUnturned(bySuffix, suffix, problem);
    }
    if (image.isNull())
        return {};
    *problem = {};
    *notes.opaque = !image.hasAlphaChannel();
    // ARGB32 first: an opaque image converts in place, without a copy, and the turn then
    // always moves 32-bit pixels.
    return applyExifOrientation(std::move(image).convertToFormat(QImage::Format_ARGB32), orientation);
}

} // namespace

QImage readToolkitImage(const QString& path, ImageReadProblem* problem, bool* opaque, bool* partlyRead)
{
    allowFullSizeToolkitImages();
    ImageReadProblem local;
    ImageReadProblem& found = problem ? *problem : local;
    bool localOpaque = false, localPartlyRead = false;
    bool& noTransparency = opaque ? *opaque : localOpaque;
    bool& partly = partlyRead ? *partlyRead : localPartlyRead;
    noTransparency = false;
    partly = false;
    QFile file(path);
    found = openRegularQFile(file);
    if (found)
        return {};
    try {
        QImage image = readOpenedToolkitImage(file, path, {&found, &noTransparency, &partly});
        if (image.isNull() && !found)
            found.kind = ImageReadProblem::OutOfMemory; // the conversion or the turn failed
        return image;
    } catch (const std::bad_alloc&) {
        found.kind = ImageReadProblem::OutOfMemory;
        return {};
    }
}

void setImageCheckedHookForTesting(void (*hook)())
{
    imageCheckedHook = hook;
}
