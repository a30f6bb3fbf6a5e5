/*
 * A PngFile describes an image by its raw samples, and two routes start from it: writePngFile puts
 * it on disk through libpng, while expectedPixels works out by plain arithmetic what a reader must
 * make of it. pixelsOf turns a filled buffer into the same flat list of pixels, so a test can
 * write a file, read it back and compare the two lists with ==.
 */
#pragma once
// Small PNG files of every colour type and depth, written with libpng, and the 8-bit blue,
// green, red, alpha pixels each must become.

#include "io/RgbaView.h"

#include <QFile>
#include <QString>

#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// A small PNG written with libpng: `samples` are the file's samples, row after row, as many
// per pixel as the colour type has.
struct PngFile {
    int colourType;
    int depth;
    // Must hold width x height x channels values, each within `depth` bits: the default 3 x 2 size
    // takes 6 for grey or palette and 18 for RGB. Palette samples are indices and must lie inside
    // `palette`.
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette = {};
    std::vector<png_byte> paletteAlpha = {};   // tRNS of a palette
    // Not owned, so the key must outlive this object. Its values are in the file's own depth.
    const png_color_16* transparent = nullptr; // tRNS of grey or colour
    bool interlaced = false;
    int width = 3;
    int height = 2;
};

inline bool writePngFile(const QString& path, const PngFile& f)
{
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failure in any later call ends in this
    // branch. The file opened above stays on disk, perhaps half written.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, f.palette.data(), int(f.palette.size()));
    if (!f.paletteAlpha.empty())
        png_set_tRNS(png, info, f.paletteAlpha.data(), int(f.paletteAlpha.size()), nullptr);
    if (f.transparent)
        png_set_tRNS(png, info, nullptr, 0, f.transparent);
    // Writes the chunks that precede the pixels, so size, palette and transparency must be set by
    // now. The settings below only tell libpng how the rows in memory are laid out.
    png_write_info(png, info);
    // Rows hold one sample per byte even at depth 1, 2 or 4; libpng packs them.
    if (f.depth < 8)
        png_set_packing(png);
    // The loop below stores the low byte first, while PNG wants the high byte first.
    if (f.depth == 16)
        png_set_swap(png);
    const std::size_t perRow = f.samples.size() / std::size_t(f.height);
    std::vector<std::vector<png_byte>> rows(std::size_t(f.height));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < f.height; ++y) {
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t v = f.samples[y * perRow + i];
            rows[y].push_back(png_byte(v & 0xff));
            if (f.depth == 16)
                rows[y].push_back(png_byte(v >> 8));
        }
        // Taken only once the row is full, since push_back may move its bytes. `rows` itself has
        // its final size from the start.
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(out) == 0;
}

using Bgra = std::array<int, 4>;

// Scales the full range of the depth to 0..255 and rounds to nearest: 5 at depth 4 gives 5 * 255 /
// 15 = 85.
inline int to8(int value, int depth)
{
    return int(std::lround(value * 255.0 / ((1 << depth) - 1)));
}

// The oracle: what each pixel of the file must become.
inline std::vector<Bgra> expectedPixels(const PngFile& f)
{
    const int channels = f.colourType == PNG_COLOR_TYPE_GRAY ? 1
        : f.colourType == PNG_COLOR_TYPE_GRAY_ALPHA          ? 2
        : f.colourType == PNG_COLOR_TYPE_PALETTE             ? 1
        : f.colourType == PNG_COLOR_TYPE_RGB                 ? 3
                                                             : 4;
    std::vector<Bgra> pixels;
    for (int i = 0; i < f.width * f.height; ++i) {
        const std::uint16_t* s = &f.samples[std::size_t(i * channels)];
        Bgra p{};
        if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
            const png_color& c = f.palette[s[0]];
            // The alpha list may be shorter than the palette; entries past its end are opaque.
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
            // The key is compared with the raw samples, before scaling, and every channel must
            // match: with key 10, 20, 30 the pixel 10, 20, 31 stays opaque.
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

inline std::vector<Bgra> pixelsOf(RgbaBuffer8& buffer)
{
    const RgbaView8 view = buffer.view();
    std::vector<Bgra> pixels;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            // Asks the view for each row, so no distance between rows is assumed.
            const std::uint8_t* p = view.row(y) + 4 * x;
            pixels.push_back({p[0], p[1], p[2], p[3]});
        }
    return pixels;
}
