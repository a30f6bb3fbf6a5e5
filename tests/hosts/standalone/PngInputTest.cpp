// The control-file input: every PNG colour type and depth arrives as 8-bit blue, green, red,
// alpha; damaged and refused files give a reason and leave the buffer alone.
#include "PngInput.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;

// A small PNG written with libpng: `samples` are the file's samples, row after row, as many
// per pixel as the colour type has.
struct PngFile {
    int colourType;
    int depth;
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette = {};
    std::vector<png_byte> paletteAlpha = {};   // tRNS of a palette
    const png_color_16* transparent = nullptr; // tRNS of grey or colour
    bool interlaced = false;
};

bool writePng(const QString& path, const PngFile& f)
{
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, kWidth, kHeight, f.depth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), int(f.palette.size()));
    if (!f.paletteAlpha.empty())
        png_set_tRNS(png, info, f.paletteAlpha.data(), int(f.paletteAlpha.size()), nullptr);
    if (f.transparent)
        png_set_tRNS(png, info, nullptr, 0, f.transparent);
    png_write_info(png, info);
    if (f.depth < 8)
        png_set_packing(png);
    if (f.depth == 16)
        png_set_swap(png);
    const std::size_t perRow = f.samples.size() / kHeight;
    std::vector<std::vector<png_byte>> rows(kHeight);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kHeight; ++y) {
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t v = f.samples[y * perRow + i];
            rows[y].push_back(png_byte(v & 0xff));
            if (f.depth == 16)
                rows[y].push_back(png_byte(v >> 8));
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

using Bgra = std::array<int, 4>;

int to8(int value, int depth)
{
    return int(std::lround(value * 255.0 / ((1 << depth) - 1)));
}

// The oracle: what each pixel of the file must become.
std::vector<Bgra> expectedPixels(const PngFile& f)
{
    const int channels = f.colourType == PNG_COLOR_TYPE_GRAY ? 1
        : f.colourType == PNG_COLOR_TYPE_GRAY_ALPHA          ? 2
        : f.colourType == PNG_COLOR_TYPE_PALETTE             ? 1
        : f.colourType == PNG_COLOR_TYPE_RGB                 ? 3
                                                             : 4;
    std::vector<Bgra> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint16_t* s = &f.samples[std::size_t(i * channels)];
        Bgra p{};
        if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
            const png_color& c = f.palette[s[0]];
            const int alpha = s[0] < f.paletteAlpha.size() ? f.paletteAlpha[s[0]] : 255;
            p = {c.blue, c.green, c.red, alpha};
        } else {
            const bool grey = channels < 3;
            const int r = to8(s[0], f.depth);
            const int g = grey ? r : to8(s[1], f.depth);
            const int b = grey ? r : to8(s[2], f.depth);
            int alpha = 255;
            if (channels == 2 || channels == 4)
                alpha = to8(s[channels - 1], f.depth);
            if (f.transparent
                && (grey ? s[0] == f.transparent->gray
                         : s[0] == f.transparent->red && s[1] == f.transparent->green
                               && s[2] == f.transparent->blue))
                alpha = 0;
            p = {b, g, r, alpha};
        }
        pixels.push_back(p);
    }
    return pixels;
}

std::vector<Bgra> pixelsOf(RgbaBuffer8& buffer)
{
    const RgbaView8 view = buffer.view();
    std::vector<Bgra> pixels;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const std::uint8_t* p = view.row(y) + 4 * x;
            pixels.push_back({p[0], p[1], p[2], p[3]});
        }
    return pixels;
}

const png_color_16 kGreyKey{0, 0, 0, 0, 5};
const png_color_16 kColourKey{0, 10, 20, 30, 0};

struct Case {
    const char* what;
    PngFile file;
};

TEST(PngInputTest, EveryColourTypeAndDepthArrivesAs8BitBgra)
{
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    const Case cases[] = {
        {"grey 1", {PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 0, 0, 1}}},
        {"grey 2", {PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3, 2, 1}}},
        {"grey 4", {PNG_COLOR_TYPE_GRAY, 4, {0, 5, 10, 15, 7, 8}}},
        {"grey 8 with a key", {PNG_COLOR_TYPE_GRAY, 8, {0, 5, 128, 255, 5, 6}, {}, {}, &kGreyKey}},
        {"grey 16", {PNG_COLOR_TYPE_GRAY, 16, {0, 128, 129, 32767, 65280, 65535}}},
        {"grey and alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 255, 255}}},
        {"grey and alpha 16",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0, 65535, 300, 200, 40000, 1, 65535, 0, 127, 128, 9, 99}}},
        {"colour 8 with a key",
         {PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 1, 2, 3, 255, 0, 128, 10, 20, 31, 0, 0, 0, 9, 9, 9},
          {}, {}, &kColourKey}},
        {"colour 16",
         {PNG_COLOR_TYPE_RGB, 16,
          {0, 1, 2, 65535, 65534, 65533, 257, 514, 771, 128, 127, 32768, 1000, 2000, 3000, 60000, 50000, 40000}}},
        {"colour and alpha 8",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8,
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0}}},
        {"colour and alpha 16, interlaced",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16,
          {65535, 0, 0, 65535, 0, 65535, 0, 32768, 0, 0, 65535, 0, 100, 200, 300, 400, 5000, 6000,
           7000, 8000, 65535, 65535, 65535, 65535},
          {}, {}, nullptr, true}},
        {"palette 2 with alpha", {PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 2, 3, 2, 1}, palette, {0, 128}}},
        {"palette 8", {PNG_COLOR_TYPE_PALETTE, 8, {3, 2, 1, 0, 0, 3}, palette}},
        {"palette 1", {PNG_COLOR_TYPE_PALETTE, 1, {1, 0, 1, 0, 1, 1}, {{1, 2, 3}, {250, 251, 252}}}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.path() + "/input.png";
        ASSERT_TRUE(writePng(path, c.file));
        RgbaBuffer8 buffer;
        QString error;
        ASSERT_TRUE(readPngAs8Bit(path, buffer, &error)) << error.toStdString();
        EXPECT_EQ(buffer.view().width, kWidth);
        EXPECT_EQ(buffer.view().height, kHeight);
        EXPECT_EQ(pixelsOf(buffer), expectedPixels(c.file));
    }
}

// The size fields of the header chunk, with its checksum made right again.
QByteArray withHeaderSize(QByteArray png, quint32 width, quint32 height)
{
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    const auto* chunk = reinterpret_cast<const Bytef*>(png.constData() + 12);
    put(29, quint32(crc32(0, chunk, 17)));
    return png;
}

TEST(PngInputTest, BadFilesGiveTheirReasonAndLeaveTheBufferAlone)
{
    QTemporaryDir folder;
    const QString good = folder.path() + "/good.png";
    ASSERT_TRUE(writePng(good, {PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6}}));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    struct Bad {
        const char* what;
        QByteArray contents;   // written to bad.png; empty: no file at all
        const char* reason;
    };
    const Bad cases[] = {
        {"no file", {}, "cannot open the file"},
        {"not a PNG", "GIF89a and more bytes", "not a PNG file"},
        {"cut short", bytes.left(bytes.size() - 20), nullptr},
        {"a damaged header", withHeaderSize(bytes, 3, 2).replace(20, 1, "\x7f"), nullptr},
        {"more pixels than allowed", withHeaderSize(bytes, 20000, 20000), "refused"},
        {"zero width", withHeaderSize(bytes, 0, 2), nullptr},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.path() + "/bad.png";
        QFile::remove(path);
        if (!c.contents.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
        }
        RgbaBuffer8 buffer;
        buffer.allocate(1, 1);
        const std::uint8_t* before = buffer.view().data;
        QString error;
        EXPECT_FALSE(readPngAs8Bit(path, buffer, &error));
        EXPECT_TRUE(error.startsWith("Could not read PNG image " + path + ": ")) << error.toStdString();
        if (c.reason) {
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        }
        EXPECT_EQ(buffer.view().data, before);
        EXPECT_EQ(buffer.view().width, 1);
    }
}

} // namespace
