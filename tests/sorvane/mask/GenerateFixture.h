#pragma once
// A composite with a known alpha, and a library with one session over it, driven through
// the facade alone: a soft disc of a flat colour laid over a textured background, its
// trimap set as status (Keep inside, Delete outside, Blend across the soft rim).

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvane::testing {

// Status bytes as the client writes them.
inline constexpr std::uint8_t kUnassigned = 1, kKeep = 2, kDelete = 4, kBlend = 8;

inline int gStopAtReport = -1;   // the application's progress function stops at this report
inline int gReportCount = 0;
inline int countingProgress(std::uint8_t, int)
{
    return gReportCount++ == gStopAtReport ? 2 : 0;
}
inline int neverStop(std::uint8_t, int) { return 0; }

/// The true alpha and composite colour of one full-resolution pixel.
struct SoftDisc {
    double centreRow, centreColumn, radius, rim;   // alpha falls from 1 to 0 across rim pixels

    double alpha(int row, int column) const
    {
        const double d = std::hypot(row + 0.5 - centreRow, column + 0.5 - centreColumn);
        return std::clamp((radius + rim / 2 - d) / rim, 0.0, 1.0);
    }
};

/// Colour channel k (0..1) of the background: two crossing waves with a little grain from a
/// hash, so the background changes from place to place as a photo's does.
inline double backgroundChannel(int row, int column, int k)
{
    const unsigned h = (unsigned(row) * 73856093u) ^ (unsigned(column) * 19349663u) ^ (unsigned(k) * 83492791u);
    const double noise = double(h % 1000u) / 1000.0;
    const double wave = 0.5 + 0.25 * std::sin(0.15 * column + 1.3 * k) * std::cos(0.1 * row - 0.7 * k);
    return std::clamp(0.2 + 0.5 * wave + 0.02 * noise - 0.1 * k, 0.0, 1.0);
}
inline constexpr double kForeground[3] = {0.95, 0.75, 0.2};

/// One channel of the composite, 0..1.
inline double compositeChannel(const SoftDisc& disc, int row, int column, int k)
{
    const double a = disc.alpha(row, column);
    return a * kForeground[k] + (1 - a) * backgroundChannel(row, column, k);
}

/// An interleaved RGBA buffer of channel type C and maximum max.
template <class C> struct Buffer {
    int width = 0, height = 0, maximum = 255;
    std::vector<C> data;
    Buffer(int w, int h, int max) : width(w), height(h), maximum(max), data(std::size_t(w) * h * 4, 0) {}
    C* pixel(int row, int column) { return &data[(std::size_t(row) * width + column) * 4]; }
    const C* pixel(int row, int column) const { return &data[(std::size_t(row) * width + column) * 4]; }
    SvImageDescriptor descriptor(int pixelType)
    {
        return SvImageDescriptor{width, height, int(width * 4 * sizeof(C)), pixelType, data.data()};
    }
};

template <class C>
Buffer<C> compositeBuffer(const SoftDisc& disc, int w, int h, int maximum)
{
    Buffer<C> b(w, h, maximum);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            C* p = b.pixel(r, c);
            for (int k = 0; k < 3; ++k)
                p[k] = C(std::lround(compositeChannel(disc, r, c, k) * maximum));
            p[3] = C(maximum);
        }
    return b;
}

/// Trimap at work resolution, k output pixels per cell: Keep where every full-resolution
/// pixel within one of the cell is opaque, Delete where every one is clear, Blend between.
inline std::vector<std::uint8_t> trimap(const SoftDisc& disc, int w, int h, int k)
{
    std::vector<std::uint8_t> t(std::size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            double lo = 1, hi = 0;
            for (int i = r * k - 1; i < (r + 1) * k + 1; ++i)
                for (int j = c * k - 1; j < (c + 1) * k + 1; ++j) {
                    lo = std::min(lo, disc.alpha(i, j));
                    hi = std::max(hi, disc.alpha(i, j));
                }
            t[std::size_t(r) * w + c] = lo == 1 ? kKeep : hi == 0 ? kDelete : kBlend;
        }
    return t;
}

/// A library and a session over an 8-bit image of w x h, with a status image for it.
class GenerateTest : public ::testing::Test {
protected:
    ~GenerateTest() override
    {
        SvSetApplicationProgressCallback(nullptr);
        gStopAtReport = -1;
        if (library != nullptr)
            SvFinish(library);
    }

    void begin(const Buffer<std::uint8_t>& image)
    {
        SvSetApplicationProgressCallback(&countingProgress);
        gStopAtReport = -1;
        gReportCount = 0;
        sessionImage = image;
        library = SvInit();
        ASSERT_NE(library, nullptr);
        session = SvBeginSession(library, image.width, image.height, image.width * 4, 1, sessionImage.data.data());
        ASSERT_NE(session, nullptr);
        status = SvNewStatusImage(library, image.width, image.height, image.width * 4, 1, sessionImage.data.data());
        ASSERT_NE(status, nullptr);
    }
    void analyse() { ASSERT_EQ(SvAnalyseImage(session, &neverStop), SvResult::Ok); }

    void setStatus(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t> copy = bytes;
        SvStatusRecord block{0, 0, status->width, status->height, status->width, 0, copy.data()};
        ASSERT_EQ(SvSetStatus(status, session, &block), SvResult::Ok);
    }
    std::vector<std::uint8_t> statusBytes() const
    {
        std::vector<std::uint8_t> v;
        for (int r = 0; r < status->height; ++r)
            for (int c = 0; c < status->width; ++c)
                v.push_back(static_cast<const std::uint8_t*>(status->data)[std::size_t(r) * status->rowBytes + c]);
        return v;
    }
    bool anyWorkBits() const
    {
        for (std::uint8_t s : statusBytes())
            if ((s & 0xC0) != 0)
                return true;
        return false;
    }
    unsigned undoCount()
    {
        unsigned n = 999;
        EXPECT_EQ(SvNumAvailableUndo(session, &n), SvResult::Ok);
        return n;
    }

    template <class C>
    int generate(Buffer<C>& output, Buffer<C>& source, int pixelType, const SvRect* rectangle = nullptr,
                 const SvPatchBlend* patches = nullptr, std::uint32_t patchCount = 0, float blendRatio = 0.2f)
    {
        return SvGenerateMask(rectangle, session, output.descriptor(pixelType), source.descriptor(pixelType), status,
                              nullptr, 0, 0.75f, blendRatio, patches, patchCount);
    }

    Buffer<std::uint8_t> sessionImage{0, 0, 255};
    SvLibrary* library = nullptr;
    SvSession* session = nullptr;
    SvImage* status = nullptr;
};

/// A session over a 48 x 32 soft disc, with output and source buffers at K = 1 whose alpha
/// holds a marker no run writes (untouched).
class DiscCompositeTest : public GenerateTest {
protected:
    static constexpr int kW = 48, kH = 32;
    const SoftDisc disc{16.0, 24.0, 9.0, 4.0};

    void SetUp() override
    {
        begin(compositeBuffer<std::uint8_t>(disc, kW, kH, 255));
        source = compositeBuffer<std::uint8_t>(disc, kW, kH, 255);
        output = source;
        for (std::size_t i = 3; i < output.data.size(); i += 4)
            output.data[i] = 77;   // a marker no run writes
        untouched = output.data;
    }
    // The disc's Keep cells, everything else Unassigned: the auto fill's case.
    std::vector<std::uint8_t> keepOnly() const
    {
        std::vector<std::uint8_t> t = trimap(disc, kW, kH, 1);
        for (std::uint8_t& s : t)
            if (s != kKeep)
                s = kUnassigned;
        return t;
    }
    // Blend cells at rows 14..17, columns 22..25, inside the disc's Keep area.
    static void blendInsideKeep(std::vector<std::uint8_t>& t)
    {
        for (int r = 14; r < 18; ++r)
            for (int c = 22; c < 26; ++c)
                t[std::size_t(r) * kW + c] = kBlend;
    }
    int run(const SvRect* rectangle = nullptr, const SvPatchBlend* patches = nullptr, std::uint32_t n = 0)
    {
        return generate(output, source, 1, rectangle, patches, n);
    }

    Buffer<std::uint8_t> source{0, 0, 255};
    Buffer<std::uint8_t> output{0, 0, 255};
    std::vector<std::uint8_t> untouched;
};

} // namespace sorvane::testing
