#pragma once
// A seeded synthetic photograph whose regions are known by construction: irregular cells
// (the nearest of a jittered grid of sites), every second one holding a disc well inside
// it, each region with its own colour, shading and stripes, the edges softened by a 3 x 3
// blur and sensor noise laid over all. Cells are about `pitch` pixels across, so at the
// benchmark sizes many of them and of the larger discs cross the flood's band strips.

#include "support/Photos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace benchphotos {

/// How far the regions' colours spread around mid-grey (half the range a channel) and the
/// sensor noise's standard deviation, in grey levels.
struct CellsContrast {
    double spread = 97.5;
    double noise = 5.0;
};

/// The photograph and, row by row, the region every pixel belongs to (0 .. regions - 1).
struct CellsPhoto {
    tessaro::testsupport::Photo photo;
    std::vector<std::int32_t> region;
    int regions = 0;
};

namespace cellsdetail {

struct Look {
    double colour[3];
    double shadeY, shadeX;          // smooth gradient, grey levels a pixel
    double stripeAmp, stripeKy, stripeKx;
};

inline Look randomLook(double spread, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Look l{};
    for (double& c : l.colour)
        c = 127.5 + spread * (2.0 * unit(rng) - 1.0);
    l.shadeY = (unit(rng) - 0.5) * 0.4;
    l.shadeX = (unit(rng) - 0.5) * 0.4;
    const bool striped = unit(rng) < 0.5;
    const double period = 4.0 + 20.0 * unit(rng), angle = 3.14159265 * unit(rng);
    l.stripeAmp = striped ? 8.0 + 18.0 * unit(rng) : 0.0;
    l.stripeKy = 6.2831853 / period * std::sin(angle);
    l.stripeKx = 6.2831853 / period * std::cos(angle);
    return l;
}

struct Site {
    double y, x, discRadius;   // discRadius 0: no disc
};

// The jittered sites, with a disc of radius under half the distance to the nearest other
// site on every second one, so a disc never leaves its cell.
inline std::vector<Site> jitteredSites(int gridRows, int gridColumns, double pitch, std::mt19937& rng)
{
    std::uniform_real_distribution<double> jitter(0.1, 0.9);
    std::vector<Site> s;
    for (int gy = 0; gy < gridRows; ++gy)
        for (int gx = 0; gx < gridColumns; ++gx)
            s.push_back({(gy + jitter(rng)) * pitch, (gx + jitter(rng)) * pitch, 0.0});
    for (std::size_t n = 0; n < s.size(); n += 2) {
        double nearest = pitch * 4.0;
        for (const Site& o : s)
            if (&o != &s[n])
                nearest = std::min(nearest, std::hypot(o.y - s[n].y, o.x - s[n].x));
        s[n].discRadius = std::min(0.35 * pitch, 0.45 * nearest);
    }
    return s;
}

// The nearest site to (y, x) among the 5 x 5 grid cells around it and the distance to it.
inline int nearestSite(const std::vector<Site>& sites, int gridRows, int gridColumns, double pitch, int y, int x,
                       double& distance)
{
    const int gy = std::min(int(y / pitch), gridRows - 1), gx = std::min(int(x / pitch), gridColumns - 1);
    int best = 0;
    distance = 1e300;
    for (int ny = std::max(0, gy - 2); ny <= std::min(gridRows - 1, gy + 2); ++ny)
        for (int nx = std::max(0, gx - 2); nx <= std::min(gridColumns - 1, gx + 2); ++nx) {
            const Site& s = sites[std::size_t(ny * gridColumns + nx)];
            const double d = std::hypot(s.y - y, s.x - x);
            if (d < distance)
                distance = d, best = ny * gridColumns + nx;
        }
    return best;
}

// The regions numbered densely in the order they first appear.
inline int numberDensely(std::vector<std::int32_t>& region, std::size_t labels)
{
    std::vector<std::int32_t> dense(labels, -1);
    int count = 0;
    for (std::int32_t& r : region) {
        std::int32_t& d = dense[std::size_t(r)];
        if (d < 0)
            d = count++;
        r = d;
    }
    return count;
}

// The clean planes (three floats a pixel) softened by a 3 x 3 blur, with sensor noise.
inline void softenWithNoise(const std::vector<float>& clean, double sigma, std::mt19937& rng,
                            tessaro::testsupport::Photo& p)
{
    std::normal_distribution<double> noise(0.0, sigma);
    p.rgba.assign(clean.size() / 3 * 4, 255);
    const auto at = [&](int y, int x) { return std::size_t(y) * std::size_t(p.width) + std::size_t(x); };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                double sum = 0.0;
                int count = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(p.height - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(p.width - 1, x + 1); ++nx, ++count)
                        sum += clean[at(ny, nx) * 3 + c];
                p.rgba[at(y, x) * 4 + c] = std::uint8_t(std::clamp(std::lround(sum / count + noise(rng)), 0L, 255L));
            }
}

} // namespace cellsdetail

/// The cells photograph of width x height pixels, the same for the same arguments.
inline CellsPhoto cellsPhoto(int width, int height, double pitch, CellsContrast contrast, unsigned seed)
{
    using namespace cellsdetail;
    std::mt19937 rng(seed);
    const int gridRows = int(std::ceil(height / pitch)), gridColumns = int(std::ceil(width / pitch));
    const std::vector<Site> sites = jitteredSites(gridRows, gridColumns, pitch, rng);
    // Region 2k is site k's cell, 2k + 1 its disc.
    std::vector<Look> looks(sites.size() * 2);
    for (Look& l : looks)
        l = randomLook(contrast.spread, rng);

    CellsPhoto out;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    out.region.resize(pixels);
    std::vector<float> clean(pixels * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double distance = 0.0;
            const int k = nearestSite(sites, gridRows, gridColumns, pitch, y, x, distance);
            const Site& s = sites[std::size_t(k)];
            const int r = 2 * k + (distance < s.discRadius);
            const Look& l = looks[std::size_t(r)];
            const double tone = l.shadeY * (y - s.y) + l.shadeX * (x - s.x)
                                + l.stripeAmp * std::sin(l.stripeKy * y + l.stripeKx * x);
            const std::size_t n = std::size_t(y) * std::size_t(width) + std::size_t(x);
            out.region[n] = r;
            for (std::size_t c = 0; c < 3; ++c)
                clean[n * 3 + c] = float(l.colour[c] + tone);
        }
    out.regions = numberDensely(out.region, looks.size());
    out.photo.width = width;
    out.photo.height = height;
    softenWithNoise(clean, contrast.noise, rng, out.photo);
    return out;
}

} // namespace benchphotos
