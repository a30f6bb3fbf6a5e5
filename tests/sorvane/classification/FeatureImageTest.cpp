#include "classification/ClassificationState.h"
#include "classification/FeatureEnvelopes.h"
#include "classification/Rancour.h"
#include "core/FaultInjection.h"
#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"
#include "progress/SvExCancel.h"
#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using tessaro::testsupport::ForcedProcessors;

std::string maskPicture(const blitz::Array<int, 2>& m)
{
    std::string s;
    for (int r = 0; r < m.extent(0); ++r) {
        for (int c = 0; c < m.extent(1); ++c)
            s += m(r, c) != 0 ? '#' : '.';
        s += '/';
    }
    return s;
}

TEST(DiscMask, SmallSizes)
{
    EXPECT_EQ(maskPicture(buildDiscMask(1)), "#/");
    EXPECT_EQ(maskPicture(buildDiscMask(2)), "##/##/");
    EXPECT_EQ(maskPicture(buildDiscMask(3)), "###/###/###/");
    EXPECT_EQ(maskPicture(buildDiscMask(4)), ".##./####/####/.##./");
    EXPECT_EQ(maskPicture(buildDiscMask(5)), ".###./#####/#####/#####/.###./");
    // c = 2.5, radius^2 9: the corner's 2.5^2 + 2.5^2 = 12.5 is out, its neighbour's 8.5 in.
    EXPECT_EQ(maskPicture(buildDiscMask(6)), ".####./######/######/######/######/.####./");
    // c = 3, radius^2 12.25: 3^2 + 2^2 = 13 is out, 3^2 + 1^2 = 10 in.
    EXPECT_EQ(maskPicture(buildDiscMask(7)), "..###../.#####./#######/#######/#######/.#####./..###../");
    EXPECT_EQ(arrayDomain(buildDiscMask(6)).lower[0], 0);
    EXPECT_THROW(buildDiscMask(0), std::invalid_argument);
}

// ---- brute-force reference -----------------------------------------------------------

// The percentile of sorted values as the filters define it: rank f (n - 1) + 1, integral up
// to 0.001, otherwise interpolated between its two order statistics and rounded half up.
int percentileOf(std::vector<int>& values, float f)
{
    std::sort(values.begin(), values.end());
    const int n = static_cast<int>(values.size());
    const float r = f * static_cast<float>(n - 1) + 1.0f;
    const int lo = static_cast<int>(std::floor(r + 0.001));
    const int hi = static_cast<int>(std::ceil(r - 0.001));
    const float frac = r - static_cast<float>(lo);
    const int a = values[static_cast<std::size_t>(lo - 1)];
    const int b = values[static_cast<std::size_t>(hi - 1)];
    return a + static_cast<int>(static_cast<float>(b - a) * frac + 0.5);
}

// A plane of H x W ints over rows 0..H-1, columns 0..W-1, read with coordinates clamped to
// it (the edge extension of both passes).
struct IntPlane {
    int h, w;
    std::vector<int> v;
    int at(int y, int x) const
    {
        y = std::clamp(y, 0, h - 1);
        x = std::clamp(x, 0, w - 1);
        return v[static_cast<std::size_t>(y * w + x)];
    }
};

struct Envelopes {
    IntPlane lower, upper;
};

// Two passes over the quantised channel q: first pass windows q(y + dy, x + dx), second
// pass windows first(y - dy, x - dx), dy, dx over the disc members.
Envelopes referenceEnvelopes(const IntPlane& q, int n, float t)
{
    const blitz::Array<int, 2> disc = buildDiscMask(n);
    IntPlane low{q.h, q.w, q.v}, high{q.h, q.w, q.v};
    std::vector<int> window;
    auto pass = [&](const IntPlane& in, int sign, float f) {
        IntPlane out{in.h, in.w, in.v};
        for (int y = 0; y < in.h; ++y) {
            for (int x = 0; x < in.w; ++x) {
                window.clear();
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx)
                        if (disc(dy, dx) != 0)
                            window.push_back(in.at(y + sign * dy, x + sign * dx));
                out.v[static_cast<std::size_t>(y * in.w + x)] = percentileOf(window, f);
            }
        }
        return out;
    };
    low = pass(q, +1, t);
    high = pass(q, +1, 1.0f - t);
    return {pass(low, -1, 1.0f - t), pass(high, -1, t)};
}

// ---- fixtures ------------------------------------------------------------------------

// A client image whose pixels lie at base (row, column), as a sub-session's view does.
struct Image {
    int h, w;
    IntPoint base;
    std::vector<Rgba8::Pixel> pixels;
    blitz::Array<Rgba8::Pixel, 2> view()
    {
        // Two spare pixels per row, so the view's rows are not contiguous.
        blitz::Array<Rgba8::Pixel, 2> v = unownedView(pixels.data(), w, h, w + 2);
        v.reindexSelf(base);
        return v;
    }
    IntPlane channel(int byte, int shift) const
    {
        IntPlane p{h, w, std::vector<int>(static_cast<std::size_t>(h * w))};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.v[static_cast<std::size_t>(y * w + x)] = pixels[static_cast<std::size_t>(y * (w + 2) + x)][byte] >> shift;
        return p;
    }
};

// Values clustered in a band (ties, as in a photograph) or spread over the whole byte.
Image randomImage(std::mt19937& rng, int h, int w, IntPoint base, bool narrow)
{
    Image im{h, w, base, std::vector<Rgba8::Pixel>(static_cast<std::size_t>(h * (w + 2)))};
    std::uniform_int_distribution<int> wide(0, 255);
    std::uniform_int_distribution<int> band(96, 120);
    for (Rgba8::Pixel& p : im.pixels)
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<std::uint8_t>(narrow ? band(rng) : wide(rng));
    return im;
}

struct Settings {
    int textureWindow;
    int featureBits;
    float t;
};

void runPhase(ClassificationState& state, const Settings& s)
{
    state.textureWindow = s.textureWindow;
    state.featureBits = s.featureBits;
    state.quantileFraction = s.t;
    runClassificationPhase(state, ProgressRange());
}

void expectMatchesReference(const Image& im, const ClassificationState& state, const Settings& s)
{
    const FeatureImage& f = state.featureImage;
    ASSERT_TRUE(boxEquals(arrayDomain(f), IntBox(im.base, pointAdd(im.base, IntPoint(im.h - 1, im.w - 1)))));
    for (int j = 0; j < 3; ++j) {
        const int byte = 2 - j;
        Envelopes want;
        if (s.textureWindow == 0) {
            want.lower = want.upper = im.channel(byte, 0);
        } else {
            want = referenceEnvelopes(im.channel(byte, 8 - s.featureBits), s.textureWindow + 1, s.t);
        }
        for (int y = 0; y < im.h; ++y) {
            for (int x = 0; x < im.w; ++x) {
                const FeaturePixel& p = f(im.base[0] + y, im.base[1] + x);
                ASSERT_EQ(static_cast<int>(p[j]), want.lower.at(y, x)) << "plane " << j << " at " << y << ", " << x;
                ASSERT_EQ(static_cast<int>(p[j + 3]), want.upper.at(y, x))
                    << "plane " << j + 3 << " at " << y << ", " << x;
            }
        }
    }
}

TEST(ClassificationPhase, EqualsTheTwoPassReferenceOnRandomImages)
{
    ForcedProcessors three(3);
    struct Size {
        int h, w;
    };
    // The last is taller than a band of the passes: its rows are cut at 128 and 256.
    const Size sizes[] = {{1, 1}, {1, 9}, {8, 1}, {7, 11}, {13, 6}, {17, 19}, {261, 4}};
    const Settings settings[] = {
        {1, 8, 0.5f},          // 2 x 2 disc, rank 2.5 in both passes
        {1, 7, 0.0f},          // grey-scale opening and closing
        {2, 7, 1.0f / 6.0f},   // the defaults of a 1024-pixel image
        {3, 5, 0.25f},         // rank 0.25 x 11 + 1 = 3.75: interpolated
        {4, 8, 0.5f},          // 5 x 5 disc of 21, rank 11 exactly
        {5, 3, 0.1f},
        {2, 0, 0.3f},          // no bits: everything 0
        {0, 3, 0.2f},          // no filtering: raw bytes, not quantised
    };
    std::mt19937 rng(5);
    int run = 0;
    for (const Size& z : sizes) {
        for (const Settings& s : settings) {
            const IntPoint base = run % 2 == 0 ? IntPoint(0, 0) : IntPoint(3, 5);
            Image im = randomImage(rng, z.h, z.w, base, run % 3 == 0);
            SCOPED_TRACE("run " + std::to_string(run) + ": " + std::to_string(z.h) + " x " + std::to_string(z.w)
                         + ", window " + std::to_string(s.textureWindow) + ", bits "
                         + std::to_string(s.featureBits) + ", t " + std::to_string(s.t));
            ++run;
            ClassificationState state(nullptr, 1, im.view());
            runPhase(state, s);
            expectMatchesReference(im, state, s);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(ClassificationPhase, TextureZeroCopiesTheRawColourBytes)
{
    std::mt19937 rng(9);
    Image im = randomImage(rng, 4, 5, IntPoint(0, 0), false);
    ClassificationState state(nullptr, 1, im.view());
    runPhase(state, {0, 2, 0.16f});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const Rgba8::Pixel& src = im.pixels[static_cast<std::size_t>(y * 7 + x)];
            const FeaturePixel& p = state.featureImage(y, x);
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(p[j], src[2 - j]);
                EXPECT_EQ(p[j + 3], src[2 - j]);
            }
        }
    }
}

TEST(ClassificationPhase, OnePixelImageGivesItsQuantisedBytes)
{
    Image im{1, 1, IntPoint(0, 0), std::vector<Rgba8::Pixel>(3)};
    im.pixels[0] = Rgba8::Pixel(200, 100, 37, 255);
    ClassificationState state(nullptr, 1, im.view());
    runPhase(state, {6, 5, 0.16f});
    const FeaturePixel& p = state.featureImage(0, 0);
    EXPECT_EQ(p[0], 37 >> 3);
    EXPECT_EQ(p[3], 37 >> 3);
    EXPECT_EQ(p[1], 100 >> 3);
    EXPECT_EQ(p[2], 200 >> 3);
    EXPECT_EQ(p[5], 200 >> 3);
}

TEST(ClassificationPhase, ImageWithoutPixelsGivesAnEmptyCurrentFeatureImage)
{
    ClassificationState state(nullptr, 1, blitz::Array<Rgba8::Pixel, 2>(0, 5));
    runPhase(state, {2, 7, 0.16f});
    EXPECT_EQ(state.featureImageState, ClassificationState::kFeatureImageCurrent);
    EXPECT_EQ(state.featureImage.size(), 0);
    EXPECT_TRUE(isBoxEmpty(state.imageBox));
}

TEST(ClassificationPhase, AnyWorkerCountGivesTheSameBytes)
{
    std::mt19937 rng(12);
    Image im = randomImage(rng, 61, 47, IntPoint(2, 1), false);
    std::vector<FeaturePixel> results[3];
    const int workerCounts[] = {1, 3, 8};
    for (int i = 0; i < 3; ++i) {
        ForcedProcessors forced(workerCounts[i]);
        ClassificationState state(nullptr, 1, im.view());
        runPhase(state, {3, 7, 1.0f / 6.0f});
        results[i].assign(state.featureImage.begin(), state.featureImage.end());
    }
    ASSERT_EQ(results[0].size(), 61u * 47u);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(std::memcmp(results[0].data(), results[i].data(), results[0].size() * sizeof(FeaturePixel)), 0)
            << workerCounts[i] << " workers";
}

TEST(ClassificationPhase, CompletesOnceThenReleasesTheWorkImageAndInvalidatesSnapshots)
{
    std::mt19937 rng(3);
    Image im = randomImage(rng, 6, 8, IntPoint(4, 2), false);
    ClassificationState state(nullptr, 1, im.view());
    storeSnapshots(state.params, state);   // as if phase 3 had cached every plane

    runPhase(state, {1, 8, 0.5f});
    EXPECT_EQ(state.featureImageState, ClassificationState::kFeatureImageCurrent);
    EXPECT_EQ(state.workImageValid, 0);
    EXPECT_EQ(state.workImage.size(), 0);
    EXPECT_TRUE(boxEquals(state.imageBox, IntBox(4, 2, 9, 9)));
    for (const ParameterSnapshot& s : state.planeSnapshots)
        EXPECT_TRUE(snapshotsEqual(s, kInvalidSnapshot));
    EXPECT_TRUE(snapshotsEqual(state.segmentationSnapshot, kInvalidSnapshot));
    // The watershed phase starts over on the new image.
    EXPECT_EQ(state.globalClassification.featureImage.data(), state.featureImage.data());
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(state.globalClassification.levelResults[level], -1);
        EXPECT_TRUE(state.globalClassification.histograms[level].empty());
    }

    // Current: a second run keeps the image even when the client's pixels changed.
    const FeaturePixel before = state.featureImage(4, 2);
    for (Rgba8::Pixel& p : im.pixels)
        p = Rgba8::Pixel(0, 0, 0, 0);
    runPhase(state, {1, 8, 0.5f});
    EXPECT_TRUE(all(state.featureImage(4, 2) == before));

    // After the full reset the phase reads the client's pixels again.
    state.featureImageState = 0;
    runPhase(state, {1, 8, 0.5f});
    EXPECT_EQ(state.featureImage(4, 2)[0], 0);
}

TEST(ClassificationPhase, FailedOrCancelledJobKeepsTheStateAndTheCopiedPixels)
{
    const FaultKind cases[] = {FaultKind::OutOfMemory, FaultKind::Other, FaultKind::Cancel};
    for (const FaultKind kind : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        ForcedProcessors two(2);
        std::mt19937 rng(8);
        Image im = randomImage(rng, 5, 6, IntPoint(0, 0), false);
        ClassificationState state(nullptr, 1, im.view());
        armFault("classifyPlanePair", kind, 1);   // the second job fails
        if (kind == FaultKind::Cancel) {
            EXPECT_THROW(runPhase(state, {2, 7, 0.16f}), SvExCancel);
        } else if (kind == FaultKind::OutOfMemory) {
            EXPECT_THROW(runPhase(state, {2, 7, 0.16f}), std::bad_alloc);
        } else {
            try {
                runPhase(state, {2, 7, 0.16f});
                ADD_FAILURE() << "no exception";
            } catch (const WorkerFailure& e) {
                EXPECT_STREQ(e.what(), kWorkerFailureText);
            }
        }
        disarmFault();
        EXPECT_EQ(state.featureImageState, 0);
        EXPECT_EQ(state.featureImage.size(), 0);
        EXPECT_EQ(state.workImageValid, 1);
        ASSERT_EQ(state.workImage.size(), 30);

        // The retry runs on the kept copy, not on the client's present pixels.
        const Image original = im;
        for (Rgba8::Pixel& p : im.pixels)
            p = Rgba8::Pixel(0, 0, 0, 0);
        runPhase(state, {2, 7, 0.16f});
        EXPECT_EQ(state.featureImageState, ClassificationState::kFeatureImageCurrent);
        expectMatchesReference(original, state, {2, 7, 0.16f});
    }
}

} // namespace
} // namespace sorvane
