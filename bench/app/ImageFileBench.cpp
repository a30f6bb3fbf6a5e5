// Image files, each against the bare library call doing the same work, timed in the same
// run: a 12 MP JPEG with orientation 6 loaded upright (read, Exif, turn, ARGB32) against a
// plain QImageReader read of the file; 12 MP 16-bit PNG and TIFF cut-outs written through
// the temporary file against libpng (its default compression) and libtiff writing the same
// buffer straight to a file; and a photo-like 48 MP 8-bit cut-out written as PNG against
// libpng's default write of the same pixels. The counter "xBare" is our time over the bare
// one, "xSize" our file's size over the bare file's, "cpu_s" the process's CPU time in ours.
#include "exif/ExifFixture.h"
#include "standalone/CameraPhoto.h"

#include "io/CutoutWriter.h"
#include "io/ImageFileReader.h"
#include "model/TsSourceImage.h"

#include <support/Photos.h>

#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;
using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs ours and the bare work once per iteration, in turns first, and reports both and
// their ratio (the one that follows pays for the other's file still being written back).
void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& bare)
{
    double oursMs = 0, bareMs = 0, oursCpu = 0;
    bool oursFirst = false;
    const auto runOurs = [&] {
        const double cpu = processCpuSeconds();
        oursMs += millisecondsOf(ours);
        oursCpu += processCpuSeconds() - cpu;
    };
    for (auto _ : state) {
        if (oursFirst)
            runOurs();
        bareMs += millisecondsOf(bare);
        if (!oursFirst)
            runOurs();
        oursFirst = !oursFirst;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["xBare"] = oursMs / bareMs;
    state.counters["cpu_s"] = oursCpu / n;
}

void reportSizes(benchmark::State& state, const QString& ours, const QString& bare)
{
    state.counters["ours_MB"] = double(QFileInfo(ours).size()) / 1e6;
    state.counters["xSize"] = double(QFileInfo(ours).size()) / double(QFileInfo(bare).size());
}

QString photoJpeg()
{
    static const QString path = [] {
        const auto photo = loadStandardPhoto(PhotoSize::Large);
        if (!photo)
            return QString();
        const QImage image(photo->data(), photo->width, photo->height, photo->rowBytes(), QImage::Format_RGBA8888);
        const exiftest::Bytes jpeg = exiftest::encodedJpeg(image, 75);
        const exiftest::Bytes file = exiftest::splice(
            jpeg, exiftest::app1(exiftest::simpleBlock(false, {exiftest::orientationEntry(6)})));
        const QString name = folder().filePath("photo6.jpg");
        QFile out(name);
        out.open(QIODevice::WriteOnly);
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
        return name;
    }();
    return path;
}

// The photograph at 16 bits: each channel v as v × 257 plus a low byte that varies.
const RgbaBuffer16& photo16()
{
    static const RgbaBuffer16 buffer = [] {
        RgbaBuffer16 b;
        const auto photo = loadStandardPhoto(PhotoSize::Large);
        if (!photo)
            return b;
        b.allocate(photo->width, photo->height);
        const RgbaView16 view = b.view();
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int rgba = c == 3 ? 3 : 2 - c;
                    const std::uint16_t v = photo->rgba[(std::size_t(y) * photo->width + x) * 4 + rgba];
                    view.row(y)[4 * x + c] = std::uint16_t(v * 257 + ((x ^ y) & 0x7F) - (v == 255 ? 0x7F : 0));
                }
        return b;
    }();
    return buffer;
}

template <class Channel>
void barePng(const RgbaView<Channel>& view, const QString& path)
{
    constexpr int kDepth = 8 * sizeof(Channel);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(view.height);
    for (int y = 0; y < view.height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(view.row(y));
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, view.width, view.height, kDepth, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_set_bgr(png);
        if (kDepth == 16)
            png_set_swap(png);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void bareTiff(const RgbaView16& view, const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, view.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, view.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<std::uint16_t> line(4 * std::size_t(view.width));
    for (int y = 0; y < view.height; ++y) {
        const std::uint16_t* src = view.row(y);
        for (std::size_t i = 0; i < line.size(); i += 4) {
            line[i] = src[i + 2];
            line[i + 1] = src[i + 1];
            line[i + 2] = src[i];
            line[i + 3] = src[i + 3];
        }
        TIFFWriteScanline(tiff, line.data(), y, 0);
    }
    TIFFClose(tiff);
}

void BM_JpegOrientationSixLoad(benchmark::State& state)
{
    const QString path = photoJpeg();
    if (path.isEmpty()) {
        state.SkipWithError("photograph not installed");
        return;
    }
    compare(
        state, [&] { benchmark::DoNotOptimize(readToolkitImage(path).width()); },
        [&] {
            QImageReader reader(path);
            benchmark::DoNotOptimize(reader.read().width());
        });
    // The whole constructor adds the display pixmap (a copy of the pixels) and the log line.
    state.counters["constructor_ms"] = millisecondsOf([&] { benchmark::DoNotOptimize(TsSourceImage(path).valid()); });
}

void BM_Write16(benchmark::State& state, CutoutFormat format)
{
    const RgbaView16 view = const_cast<RgbaBuffer16&>(photo16()).view();
    if (view.empty()) {
        state.SkipWithError("photograph not installed");
        return;
    }
    const QString ours = folder().filePath(format == CutoutFormat::Png ? "ours.png" : "ours.tif");
    const QString bare = folder().filePath(format == CutoutFormat::Png ? "bare.png" : "bare.tif");
    compare(
        state, [&] { benchmark::DoNotOptimize(writeRgbaFile(view, ours, format)); },
        [&] { format == CutoutFormat::Png ? barePng(view, bare) : bareTiff(view, bare); });
    reportSizes(state, ours, bare);
}

// A photo-like camera-sized cut-out: the 48 MP JPEG of the window benchmarks (CameraPhoto.h:
// the 12 MP photograph set two by two and mirrored, at quality 90) with an elliptic subject:
// opaque inside, clear outside, a 40-pixel soft edge, the clear pixels keeping their colours
// as the cut-out keeps them.
const QImage& cutout48()
{
    static const QImage image = [] {
        const QString jpeg = camerabench::cameraSizedJpeg();
        if (jpeg.isEmpty())
            return QImage();
        allowFullSizeToolkitImages();
        QImage cut = QImage(jpeg).convertToFormat(QImage::Format_ARGB32);
        const double cx = cut.width() / 2.0, cy = cut.height() / 2.0, rx = cut.width() * 0.33,
                     ry = cut.height() * 0.4;
        for (int y = 0; y < cut.height(); ++y) {
            uchar* row = cut.scanLine(y);
            for (int x = 0; x < cut.width(); ++x) {
                const double outside = (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * ry;
                row[4 * x + 3] = uchar(std::clamp(std::lround((20 - outside) / 40 * 255), 0L, 255L));
            }
        }
        return cut;
    }();
    return image;
}

void BM_WriteCutout48MPPng(benchmark::State& state)
{
    QImage& image = const_cast<QImage&>(cutout48());
    if (image.isNull()) {
        state.SkipWithError("photograph not installed");
        return;
    }
    const RgbaView8 view{image.width(), image.height(), image.bits(), image.bytesPerLine()};
    const QString ours = folder().filePath("ours48.png");
    const QString bare = folder().filePath("bare48.png");
    compare(
        state, [&] { benchmark::DoNotOptimize(writeRgbaFile(view, ours, CutoutFormat::Png)); },
        [&] { barePng(view, bare); });
    reportSizes(state, ours, bare);
}

BENCHMARK(BM_JpegOrientationSixLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Write16, png, CutoutFormat::Png)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Write16, tiff, CutoutFormat::Tiff)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteCutout48MPPng)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// The source image makes pixmaps and the canvas is a widget: an application object
// (offscreen) must exist.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the canvas benchmark makes widgets
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
