#pragma once
// Exif blocks and JPEG files built byte by byte: a TIFF-style block in either byte order,
// its APP1 section, and the 64 × 32 four-colour JPEG it is spliced into.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace exiftest {

using Bytes = std::vector<std::uint8_t>;

/// Writes numbers in the block's byte order.
struct Writer {
    bool motorola;
    Bytes bytes;

    void u16(std::uint32_t v)
    {
        const std::uint8_t hi = std::uint8_t(v >> 8), lo = std::uint8_t(v);
        bytes.insert(bytes.end(), motorola ? std::initializer_list<std::uint8_t>{hi, lo}
                                           : std::initializer_list<std::uint8_t>{lo, hi});
    }
    void u32(std::uint32_t v)
    {
        if (motorola) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    }
};

enum Format : std::uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Double = 12 };

struct Entry {
    std::uint16_t tag;
    std::uint16_t format;
    std::uint32_t count;
    std::uint32_t value; // a short is stored left-justified in the field
};

inline Entry orientationEntry(std::uint32_t value) { return {0x0112, Short, 1, value}; }

/// A directory: entry count, entries, link to the next directory.
inline void directory(Writer& w, const std::vector<Entry>& entries, std::uint32_t next = 0, int countOverride = -1)
{
    w.u16(countOverride >= 0 ? std::uint32_t(countOverride) : std::uint32_t(entries.size()));
    for (const Entry& e : entries) {
        w.u16(e.tag);
        w.u16(e.format);
        w.u32(e.count);
        if (e.format == Short && e.count == 1) {
            w.u16(e.value);
            w.u16(0);
        } else {
            w.u32(e.value);
        }
    }
    w.u32(next);
}

/// The byte-order mark, 42 and the first directory's offset: the block's first 8 bytes.
inline Writer blockHeader(bool motorola, std::uint32_t firstDirectory = 8)
{
    Writer w{motorola, {}};
    w.bytes = motorola ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    w.u16(42);
    w.u32(firstDirectory);
    return w;
}

/// A block whose first directory (at 8) holds entries.
inline Bytes simpleBlock(bool motorola, const std::vector<Entry>& entries, std::uint32_t next = 0)
{
    Writer w = blockHeader(motorola);
    directory(w, entries, next);
    return w.bytes;
}

/// Offset of the byte after a first directory of n entries at 8 (where a second one goes).
constexpr std::uint32_t afterFirstDirectory(int n) { return 8 + 2 + 12 * n + 4; }

/// APP1: marker, length, "Exif", two zero bytes, the block. declaredLength overrides the
/// length field (a section shorter than its bytes).
inline Bytes app1(const Bytes& block, int declaredLength = -1, const char* header = "Exif\0\0")
{
    const std::size_t length = declaredLength >= 0 ? std::size_t(declaredLength) : 2 + 6 + block.size();
    Bytes s(4 + 6 + block.size());
    s[0] = 0xFF;
    s[1] = 0xE1;
    s[2] = std::uint8_t(length >> 8);
    s[3] = std::uint8_t(length);
    std::copy(header, header + 6, s.begin() + 4);
    std::copy(block.begin(), block.end(), s.begin() + 10);
    return s;
}

/// Colours of the four 32 × 16 blocks as stored: top-left, top-right, bottom-left,
/// bottom-right.
inline const QRgb kStoredCorners[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

/// The image as the toolkit writes it as JPEG (SOI, then JFIF).
inline Bytes encodedJpeg(const QImage& image, int quality = 100, bool progressive = false)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return Bytes(data.begin(), data.end());
}

/// The image as a four-channel CMYK JPEG (with libjpeg's Adobe marker), which the toolkit
/// reads and libjpeg's direct colour output does not take.
inline Bytes cmykJpeg(const QImage& image)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            unsigned char* p = row.data() + std::size_t(x) * 4;
            p[0] = std::uint8_t(255 - qRed(c));
            p[1] = std::uint8_t(255 - qGreen(c));
            p[2] = std::uint8_t(255 - qBlue(c));
            p[3] = std::uint8_t((x + y) % 64);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

/// The 64 × 32 four-block JPEG at quality 100.
inline Bytes fourBlockJpeg()
{
    QImage image(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, kStoredCorners[(y >= 16) * 2 + (x >= 32)]);
    return encodedJpeg(image);
}

/// Where a section spliced after the JFIF segment goes.
inline std::size_t afterJfif(const Bytes& jpeg)
{
    return jpeg[3] == 0xE0 ? 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]) : 2;
}

/// jpeg with section inserted at `at` (2: right after SOI).
inline Bytes splice(const Bytes& jpeg, const Bytes& section, std::size_t at = 2)
{
    Bytes out(jpeg.begin(), jpeg.begin() + at);
    out.insert(out.end(), section.begin(), section.end());
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

/// jpeg with its baseline frame claiming width x height; unchanged when it has none.
inline Bytes claimingFrame(Bytes jpeg, int width, int height)
{
    for (std::size_t frame = 2; frame + 9 < jpeg.size(); ++frame)
        if (jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0) {
            jpeg[frame + 5] = std::uint8_t(height >> 8);
            jpeg[frame + 6] = std::uint8_t(height);
            jpeg[frame + 7] = std::uint8_t(width >> 8);
            jpeg[frame + 8] = std::uint8_t(width);
            break;
        }
    return jpeg;
}

/// Writes bytes to the file name in folder; the file's path ("" when it could not be written).
inline QString writeFile(const QDir& folder, const Bytes& bytes, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()))
                                == qint64(bytes.size());
    return written ? path : QString();
}

/// The file as the toolkit's reader gives it, turned by its own transformation or not.
inline QImage readAsToolkit(const QString& path, bool autoTransform)
{
    QImageReader reader(path);
    reader.setAutoTransform(autoTransform);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

} // namespace exiftest
