/*
 * Finds installed wallpaper photographs on disk, decodes them to packed opaque RGBA and writes
 * RGBA buffers back out as PNG. A name is resolved to the largest image in its folder, decoded,
 * then cut about its centre. The standard sizes go through the same loader, and the large one
 * joins four such cuts into a mosaic. A missing or undecodable photograph comes back as an empty
 * optional, so callers can skip.
 */
#include "support/Photos.h"

#include <boost/gil.hpp>
#include <boost/gil/extension/io/jpeg.hpp>
#include <boost/gil/extension/io/png.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <exception>

namespace tessaro::testsupport {
namespace {

namespace gil = boost::gil;
constexpr const char* kWallpapers = "/usr/share/wallpapers/";

// A null name selects the mosaic path in loadStandardPhoto; a zero width or height keeps that
// whole axis.
struct Standard {
    const char* name;
    int width;
    int height;
    const char* label;
};

// Indexed by the integer value of PhotoSize, so the rows must stay in the enum's order.
constexpr Standard kStandard[] = {
    {"ColorfulCups", 1060, 708, "0.75 MP"},
    {"EveningGlow", 0, 0, "4 MP"},
    {nullptr, 4240, 2832, "12 MP"},
};

// The package's photographs are all 2560 x 1600; the large size is four of them cut to
// 2120 x 1416 and set two by two. The seams are straight edges like any other.
constexpr const char* kMosaic[] = {"EveningGlow", "Path", "ColdRipple", "FallenLeaf"};

bool endsWith(const std::string& s, std::string_view tail)
{
    // The length test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string photoPath(std::string_view name)
{
    namespace fs = std::filesystem;
    const fs::path images = fs::path(kWallpapers) / std::string(name) / "contents" / "images";
    std::error_code ec;
    if (!fs::is_directory(images, ec))
        return {};
    // Several sizes of one picture; the largest regular file is the original (the others are
    // often empty placeholders or phone-shaped cuts).
    std::string best;
    // Starting at zero with a strict comparison means an empty file is never chosen; if none
    // qualifies, the returned path is empty.
    std::uintmax_t bestSize = 0;
    for (const auto& entry : fs::directory_iterator(images, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        const std::string p = entry.path().string();
        if (!endsWith(p, ".jpg") && !endsWith(p, ".png"))
            continue;
        const std::uintmax_t size = entry.file_size(ec);
        // On failure file_size returns the largest uintmax_t, which would beat every real file, so
        // the error code is tested before the size.
        if (!ec && size > bestSize) {
            bestSize = size;
            best = p;
        }
    }
    return best;
}

const std::vector<std::string>& photoNames()
{
    static const std::vector<std::string> names = {
        "BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf",
        "Grey",       "Kite",       "OneStandsOut", "Path",       "summer_1am",
    };
    return names;
}

std::optional<Photo> loadPhoto(std::string_view name, int width, int height)
{
    const std::string path = photoPath(name);
    if (path.empty())
        return std::nullopt;
    gil::rgba8_image_t image;
    try {
        if (endsWith(path, ".png"))
            gil::read_and_convert_image(path, image, gil::png_tag());
        else
            gil::read_and_convert_image(path, image, gil::jpeg_tag());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto full = gil::const_view(image);
    const int fw = int(full.width());
    const int fh = int(full.height());
    if (fw <= 0 || fh <= 0)
        return std::nullopt;
    // Clamping keeps the cut inside the photo. A 2120 x 1416 cut from 2560 x 1600 starts at (220,
    // 92), leaving equal margins on both sides.
    const int w = (width <= 0 || width > fw) ? fw : width;
    const int h = (height <= 0 || height > fh) ? fh : height;
    const auto cut = gil::subimage_view(full, (fw - w) / 2, (fh - h) / 2, w, h);

    Photo photo;
    photo.width = w;
    photo.height = h;
    photo.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = photo.rgba.data() + std::size_t(y) * std::size_t(w) * 4;
        // The iterator is fetched anew for each row because the cut's rows lie the full image's
        // width apart, while the output rows are packed.
        auto it = cut.row_begin(y);
        for (int x = 0; x < w; ++x, ++it, out += 4) {
            out[0] = gil::at_c<0>(*it);
            out[1] = gil::at_c<1>(*it);
            out[2] = gil::at_c<2>(*it);
            out[3] = 255;   // JPEG has no alpha; a PNG's is not part of the photograph
        }
    }
    return photo;
}

std::optional<Photo> loadStandardPhoto(PhotoSize size)
{
    const Standard& s = kStandard[int(size)];
    if (s.name != nullptr)
        return loadPhoto(s.name, s.width, s.height);

    const int tw = s.width / 2;
    const int th = s.height / 2;
    Photo mosaic;
    mosaic.width = s.width;
    mosaic.height = s.height;
    mosaic.rgba.resize(std::size_t(s.width) * std::size_t(s.height) * 4);
    for (int k = 0; k < 4; ++k) {
        const auto tile = loadPhoto(kMosaic[k], tw, th);
        // loadPhoto returns a smaller picture when the source is too small, and copying that as a
        // full tile would read past its end.
        if (!tile || tile->width != tw || tile->height != th)
            return std::nullopt;
        // Tiles 0 to 3 land at (0, 0), (2120, 0), (0, 1416) and (2120, 1416).
        const int ox = (k % 2) * tw;
        const int oy = (k / 2) * th;
        for (int y = 0; y < th; ++y)
            std::memcpy(mosaic.rgba.data() + (std::size_t(oy + y) * s.width + ox) * 4,
                        tile->rgba.data() + std::size_t(y) * tw * 4, std::size_t(tw) * 4);
    }
    return mosaic;
}

const char* photoSizeName(PhotoSize size)
{
    return kStandard[int(size)].label;
}

bool writePng(const std::string& path, const std::uint8_t* rgba, int width, int height, int rowBytes)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || rowBytes < 4 * width)
        return false;
    // The view wraps the caller's pixels without copying and steps by rowBytes, so rows may carry
    // padding.
    const auto view = gil::interleaved_view(std::size_t(width), std::size_t(height),
                                            reinterpret_cast<const gil::rgba8_pixel_t*>(rgba),
                                            std::ptrdiff_t(rowBytes));
    try {
        gil::write_view(path, view, gil::png_tag());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace tessaro::testsupport
