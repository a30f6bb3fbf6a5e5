// The cut-out's PNG made in bands on several threads: libpng and the toolkit read it back
// to exactly the pixels at both depths and at sizes around the bands', every filter type is
// chosen somewhere, one, two and eight threads give the same bytes, the bands compress almost
// as one stream would, and a write that fails or runs out of memory midway stops the bands,
// writes nothing more and keeps the old file.
#include "RawImageFiles.h"
#include "support/FileSizeLimit.h"

#include "io/CutoutPng.h"
#include "io/CutoutWriter.h"
#include "io/RgbaView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace {

namespace cutout_png_test {

using cutoutpng::Options;
using cutoutpng::Result;

constexpr int kFileChannelToBuffer[4] = {2, 1, 0, 3}; // red, green, blue, alpha in blue-first memory

// Patches of the kinds each filter suits: noise (None), ramps along the row (Sub), columns
// (Up), smooth surfaces (Average, Paeth); alpha from clear to opaque with soft edges.
template <class Channel>
RgbaBuffer<Channel> mixedPixels(int width, int height, unsigned seed)
{
    constexpr unsigned kTop = sizeof(Channel) == 1 ? 255 : 65535;
    RgbaBuffer<Channel> buffer;
    buffer.allocate(width, height);
    std::mt19937 random(seed);
    const RgbaView<Channel> view = buffer.view();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Channel* p = view.row(y) + 4 * x;
            const int kind = (x / 11 + y / 7) % 4;
            for (unsigned c = 0; c < 4; ++c) {
                const unsigned noise = random();
                unsigned v = 0;
                switch (kind) {
                case 0: v = noise; break;
                case 1: v = unsigned(x) * 9u * (c + 1); break;
                case 2: v = unsigned(x % 5) * (kTop / 5) + c * 3u; break;
                default: v = unsigned(x * x + 3 * y * y) / 4u + c * 31u + noise % 2; break;
                }
                p[c] = static_cast<Channel>(c == 3 && kind == 2 ? 0 : v % (kTop + 1));
            }
        }
    return buffer;
}

template <class Channel>
QByteArray pngOf(const RgbaView<Channel>& view, const Options& options)
{
    QByteArray png;
    const Result r = cutoutpng::writeCutoutPng(view, [&](const unsigned char* d, std::size_t n) {
        png.append(reinterpret_cast<const char*>(d), qsizetype(n));
        return true;
    }, options);
    EXPECT_EQ(r, Result::Written);
    return png;
}

// The image data of all IDAT chunks, joined: the file's one zlib stream.
QByteArray imageData(const QByteArray& png)
{
    QByteArray data;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, qsizetype(length));
        at += 12 + qsizetype(length);
    }
    return data;
}

// The filtered rows, the image data inflated whole as one zlib stream (its check value
// included); empty when the stream does not inflate to exactly the rows.
std::vector<unsigned char> filteredRows(const QByteArray& png, int height, std::size_t lineBytes)
{
    const QByteArray data = imageData(png);
    std::vector<unsigned char> rows(lineBytes * std::size_t(height) + 1);
    uLongf size = uLongf(rows.size());
    if (uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK
        || size != rows.size() - 1)
        return {};
    rows.pop_back();
    return rows;
}

// The filter type of every row; empty as filteredRows.
std::vector<int> rowFilters(const QByteArray& png, int height, std::size_t lineBytes)
{
    const std::vector<unsigned char> rows = filteredRows(png, height, lineBytes);
    if (rows.empty())
        return {};
    std::vector<int> types;
    for (int y = 0; y < height; ++y)
        types.push_back(rows[std::size_t(y) * lineBytes]);
    return types;
}

template <class Channel>
void expectLibpngReadsBack(const QString& path, const RgbaView<Channel>& view)
{
    const std::optional<rawfiles::RawImage> file = rawfiles::readPngFile(path);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->width, view.width);
    ASSERT_EQ(file->height, view.height);
    ASSERT_EQ(file->depth, 8 * int(sizeof(Channel)));
    ASSERT_EQ(file->channels, 4);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(file->at(x, y, c), view.row(y)[4 * x + kFileChannelToBuffer[c]]) << x << ", " << y;
}

template <class Channel>
void expectToolkitReadsBack(const QString& path, const RgbaView<Channel>& view)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(image.size(), QSize(view.width, view.height));
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const Channel* p = view.row(y) + 4 * x;
            if constexpr (sizeof(Channel) == 1) {
                ASSERT_EQ(image.format(), QImage::Format_ARGB32);
                const QRgb q = image.pixel(x, y);
                ASSERT_EQ((std::array<int, 4>{qRed(q), qGreen(q), qBlue(q), qAlpha(q)}),
                          (std::array<int, 4>{p[2], p[1], p[0], p[3]})) << x << ", " << y;
            } else {
                ASSERT_EQ(image.format(), QImage::Format_RGBA64);
                const QRgba64 q = reinterpret_cast<const QRgba64*>(image.constScanLine(y))[x];
                ASSERT_EQ((std::array<int, 4>{q.red(), q.green(), q.blue(), q.alpha()}),
                          (std::array<int, 4>{p[2], p[1], p[0], p[3]})) << x << ", " << y;
            }
        }
}

struct Shape {
    int width;
    int height;
    int bandRows;   // 0: the writer's own
    int margin = 0; // columns of the buffer either side of the view
};

// Sizes around the bands': one pixel, one row, one column, bands of one row, a last band
// short by one, exactly full or one row over, rows longer than the deflate window, the
// writer's own band height and one row either side of it, and a view into a wider buffer.
template <class Channel>
std::vector<Shape> shapes()
{
    const int own = cutoutpng::bandRowsFor(150, RgbaView<Channel>::kPixelBytes);
    return {{1, 1, 0},      {1, 70, 0},       {70, 1, 0},           {1, 70, 3},   {13, 2, 3},
            {13, 3, 3},     {13, 4, 3},       {13, 8, 3},           {13, 9, 3},   {9, 40, 1},
            {9000, 4, 1},   {150, own - 1, 0}, {150, own, 0},       {150, own + 1, 0},
            {150, 2 * own + 1, 0}, {37, 11, 4, 5}};
}

template <class Channel>
class CutoutPngDepth : public ::testing::Test {};
using Depths = ::testing::Types<std::uint8_t, std::uint16_t>;
TYPED_TEST_SUITE(CutoutPngDepth, Depths);

TYPED_TEST(CutoutPngDepth, FilesReadBackExactlyAndAlikeOnAnyNumberOfThreads)
{
    using Channel = TypeParam;
    QTemporaryDir dir;
    std::set<int> filters;
    unsigned seed = 1;
    for (const Shape& s : shapes<Channel>()) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", bands of "
                     + std::to_string(s.bandRows) + ", margin " + std::to_string(s.margin));
        RgbaBuffer<Channel> pixels = mixedPixels<Channel>(s.width + 2 * s.margin, s.height, seed++);
        const RgbaView<Channel> whole = pixels.view();
        const RgbaView<Channel> view{s.width, s.height, whole.data + 4 * s.margin, whole.rowBytes};
        const QByteArray one = pngOf(view, {s.bandRows, 1});
        EXPECT_EQ(pngOf(view, {s.bandRows, 2}), one);
        EXPECT_EQ(pngOf(view, {s.bandRows, 8}), one);
        const std::vector<int> types =
            rowFilters(one, s.height, 1 + std::size_t(s.width) * RgbaView<Channel>::kPixelBytes);
        ASSERT_EQ(types.size(), std::size_t(s.height)) << "the image data is one zlib stream of the rows";
        filters.insert(types.begin(), types.end());
        const QString path = dir.filePath("cutout.png");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(one), one.size());
        file.close();
        expectLibpngReadsBack(path, view);
        expectToolkitReadsBack(path, view);
    }
    EXPECT_EQ(filters, (std::set<int>{0, 1, 2, 3, 4})) << "every filter is chosen and read back";
}

// The bytes of one zlib stream of data at level.
std::size_t oneStreamBytes(const std::vector<unsigned char>& data, int level)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<unsigned char> out(size);
    return compress2(out.data(), &size, data.data(), uLong(data.size()), level) == Z_OK ? std::size_t(size) : 0;
}

// Noise rows that repeat every five rows: a band's first rows repeat rows of the band before,
// which it can refer to only through its dictionary. The banded image data is hardly larger
// than the same filtered rows deflated as one stream at the writer's level (4); a band begun
// without the rows before it spends its first five rows on literals. Bands shorter than the
// deflate window (the dictionary reaching over several of them), about as long, and the
// writer's own; allowed over the one stream: a twentieth and 64 bytes a band (its blocks'
// code tables and its sync flush).
TEST(CutoutPng, BandsCompressAlmostAsOneStream)
{
    constexpr int kWidth = 200;
    constexpr int kPeriod = 5;
    const int own = cutoutpng::bandRowsFor(kWidth, 4);
    const struct {
        const char* name;
        int height;
        int bandRows; // 0: the writer's own
    } cases[] = {{"bands of 8 rows", 320, 8}, {"bands of 40 rows", 400, 40}, {"the writer's own bands", 3 * own + 9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaBuffer8 pixels;
        pixels.allocate(kWidth, c.height);
        for (int y = 0; y < c.height; ++y) {
            std::mt19937 random(unsigned(y % kPeriod));
            for (int i = 0; i < 4 * kWidth; ++i)
                pixels.view().row(y)[i] = static_cast<std::uint8_t>(random());
        }
        const QByteArray png = pngOf(pixels.view(), {c.bandRows, 4});
        const std::vector<unsigned char> rows = filteredRows(png, c.height, 1 + 4 * std::size_t(kWidth));
        ASSERT_FALSE(rows.empty());
        const std::size_t banded = std::size_t(imageData(png).size());
        const std::size_t one = oneStreamBytes(rows, 4);
        const int bandRows = c.bandRows ? c.bandRows : own;
        const std::size_t bands = std::size_t((c.height + bandRows - 1) / bandRows);
        EXPECT_LE(banded, one + one / 20 + 64 * bands) << banded << " bytes against " << one;
    }
}

// A write that answers false or throws bad_alloc at any point: the writer says so, and no
// byte is asked to be written after it, while the other threads stop their bands.
TEST(CutoutPng, AWriteStoppedMidwayStopsTheBandsAndWritesNothingMore)
{
    RgbaBuffer8 pixels = mixedPixels<std::uint8_t>(512, 2048, 7);
    const RgbaView8 view = pixels.view();
    const Options options{8, 8}; // 256 bands, in more than 30 writes
    int calls = 0;
    cutoutpng::writeCutoutPng(view, [&](const unsigned char*, std::size_t) { return ++calls > 0; }, options);
    ASSERT_GT(calls, 30);
    for (const bool throws : {false, true})
        for (const int stopAt : {0, 1, 2, calls / 3, calls / 2, calls - 2, calls - 1}) {
            SCOPED_TRACE(std::string(throws ? "bad_alloc" : "false") + " at write " + std::to_string(stopAt));
            std::atomic<int> seen{0}, after{0};
            const Result r = cutoutpng::writeCutoutPng(view, [&](const unsigned char*, std::size_t) {
                const int call = seen++;
                if (call > stopAt)
                    ++after;
                if (call == stopAt && throws)
                    throw std::bad_alloc();
                return call != stopAt;
            }, options);
            EXPECT_EQ(r, throws ? Result::OutOfMemory : Result::WriteFailed);
            EXPECT_EQ(after, 0);
        }
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A cut-out of many bands written over an old file: a fault injected midway or a device that
// fills up gives the reason and leaves the old file whole and no temporary file; the same
// write without the fault replaces it with what libpng reads back.
template <class Channel>
void checkFailuresKeepTheOldFile()
{
    QTemporaryDir dir;
    RgbaBuffer<Channel> pixels = mixedPixels<Channel>(1024, 1024, 3); // 4 or 8 bands
    const RgbaView<Channel> view = pixels.view();
    const QString target = dir.filePath("old.png");
    QString reason;
    ASSERT_TRUE(writeRgbaFile(view, target, CutoutFormat::Png, &reason)) << reason.toStdString();
    const qint64 size = QFileInfo(target).size();
    const QByteArray old(3000, 'o');
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const qint64 room : {qint64(40), size / 3, size - 100, size - 1})
        for (const bool device : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 of %2 bytes, %3").arg(room).arg(size).arg(device ? "full device" : "fault").toStdString());
            {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(old);
            }
            reason.clear();
            bool written = true;
            if (device) {
                const FileSizeLimit limit(static_cast<rlim_t>(room));
                ASSERT_TRUE(limit.active());
                written = writeRgbaFile(view, target, CutoutFormat::Png, &reason);
            } else {
                failFileWritesAfterForTesting(room);
                written = writeRgbaFile(view, target, CutoutFormat::Png, &reason);
                failFileWritesAfterForTesting(-1);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(reason, device ? tooLarge : QStringLiteral("injected write fault"));
            EXPECT_EQ(contents(target), old);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.png"});
        }
    ASSERT_TRUE(writeRgbaFile(view, target, CutoutFormat::Png, &reason)) << reason.toStdString();
    expectLibpngReadsBack(target, view);
}

TYPED_TEST(CutoutPngDepth, AFailureInAnyBandKeepsTheOldFile)
{
    checkFailuresKeepTheOldFile<TypeParam>();
}

} // namespace cutout_png_test

} // namespace
