/*
 * Checks the search for the foreground and background colours that best explain a pixel colour,
 * from the point-to-segment score up to the climb through palette pyramids. The early tests pin
 * estimateAlpha, boxPenalty and boxRepresentative on values worked by hand. bruteForce then
 * combines the first two with its own nearest-to-mean choice and serves as the reference for
 * pairSearch. The later tests build small pyramids and put the same queries to findPalettePair and
 * PaletteSearch::find, whose pairs must agree down to the bits of the score.
 */
#include "matting/PaletteSearch.h"

#include "PaletteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace palette_search_test {

using namespace matting_test;

namespace {

// The statistics are computed once, after the last append, because they depend on the whole set of
// colours in the box.
template <class C> ColourBox<C> boxOf(std::initializer_list<Rgb<C>> colours)
{
    ColourBox<C> b;
    for (const Rgb<C>& c : colours)
        b.append(c);
    updateBoxStatistics(b);
    return b;
}

TEST(EstimateAlpha, DistanceFromTheSegment)
{
    struct Case {
        Vec3 c;
        float score;
    };
    const Vec3 f{100, 0, 0}, b{0, 0, 0};
    // A score is minus the distance from c to the segment between b and f, so 0 is the best
    // possible. For {25, 3, 4} the nearest point is (25, 0, 0) and the offset (0, 3, 4) has length
    // 5.
    const Case cases[] = {
        {{50, 0, 0}, 0.0f},                          // on the segment
        {{50, 30, 0}, -30.0f},                       // beside it
        {{-20, 0, 0}, -20.0f},                       // beyond B: distance to B, not to the line
        {{-10, 10, 0}, static_cast<float>(-std::sqrt(200.0))},
        {{150, 0, 40}, static_cast<float>(-std::sqrt(2500.0 + 1600.0))},   // beyond F
        {{100, 0, 0}, 0.0f},
        {{25, 3, 4}, -5.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.c[0] << "," << k.c[1] << "," << k.c[2]);
        EXPECT_EQ(estimateAlpha(f, b, k.c), k.score);
    }
    // With both ends equal the segment has no direction and the score is NaN. bruteForce relies on
    // this: NaN fails a greater-than test, so such a pair is never chosen.
    EXPECT_TRUE(std::isnan(estimateAlpha(f, f, Vec3{1, 2, 3})));
}

TEST(BoxPenalty, MahalanobisDistanceUnderTheScatterMatrix)
{
    // Scatter [[3,-1,-1],[-1,3,-1],[-1,-1,3]]: (1,1,1) has eigenvalue 1, its complement 4.
    const ColourBox<std::uint8_t> tetra = boxOf<std::uint8_t>({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    // The mean is (0.5, 0.5, 0.5), so the offset is (1, 1, 1): squared length 3 over eigenvalue 1
    // gives -3. No root is taken, and the scatter is the plain sum over the four colours, not
    // divided by their number. The next offset, (1, -1, 0), gives -2/4.
    EXPECT_NEAR(boxPenalty(tetra, Vec3{1.5, 1.5, 1.5}), -3.0, 1e-12);
    EXPECT_NEAR(boxPenalty(tetra, Vec3{1.5, -0.5, 0.5}), -0.5, 1e-12);
    EXPECT_EQ(boxPenalty(tetra, Vec3{0.5, 0.5, 0.5}), 0.0);
    // Colours on one line: singular scatter, no penalty.
    const ColourBox<std::uint8_t> line = boxOf<std::uint8_t>({{0, 0, 0}, {10, 10, 10}, {20, 20, 20}});
    EXPECT_EQ(boxPenalty(line, Vec3{200, 0, 3}), 0.0);
}

TEST(BoxRepresentative, NearestToTheMeanFirstOfEquals)
{
    EXPECT_EQ(boxRepresentative(boxOf<std::uint8_t>({{0, 0, 0}, {10, 0, 0}})), (Rgb<std::uint8_t>{0, 0, 0}));
    // The mean is about 6.33, so 9 is 2.67 away and 10 is 3.67 away.
    EXPECT_EQ(boxRepresentative(boxOf<std::uint8_t>({{0, 0, 0}, {9, 0, 0}, {10, 0, 0}})), (Rgb<std::uint8_t>{9, 0, 0}));
}

// The two-stage search written out as plainly as possible.
template <class C>
PalettePair bruteForce(const std::vector<ColourBox<C>>& fg, const std::vector<ColourBox<C>>& bg, const Vec3& c)
{
    auto vec = [](const Rgb<C>& x) { return Vec3{double(x[0]), double(x[1]), double(x[2])}; };
    // Works out the mean from the colours instead of reading the box statistics, so the reference
    // does not depend on them here. The strict comparison keeps the first of equally near colours,
    // the tie rule that the BoxRepresentative test requires.
    auto nearestToMean = [&](const ColourBox<C>& box) {
        Vec3 mean{0, 0, 0};
        for (const auto& x : box.colours)
            for (int k = 0; k < 3; ++k)
                mean[std::size_t(k)] += x[std::size_t(k)];
        for (double& m : mean)
            m /= double(box.size());
        std::size_t best = 0;
        double bestD = 1e300;
        for (std::size_t i = 0; i < box.size(); ++i) {
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += (box.colours[i][std::size_t(k)] - mean[std::size_t(k)]) * (box.colours[i][std::size_t(k)] - mean[std::size_t(k)]);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return vec(box.colours[best]);
    };
    float bestBoxes = -FLT_MAX;
    // One past the last index means that no pair of boxes has won yet. It survives when the score
    // of each pair is NaN, that is, when the representatives are equal, and the default pair is
    // then returned.
    std::size_t fi = fg.size(), bi = bg.size();
    for (std::size_t i = 0; i < fg.size(); ++i)
        for (std::size_t k = 0; k < bg.size(); ++k) {
            const float s = estimateAlpha(nearestToMean(fg[i]), nearestToMean(bg[k]), c);
            if (s > bestBoxes) {
                bestBoxes = s;
                fi = i;
                bi = k;
            }
        }
    PalettePair r;
    if (fi == fg.size())
        return r;
    for (const auto& x : fg[fi].colours)
        for (const auto& y : bg[bi].colours) {
            const double pf = fg[fi].size() > 1 ? boxPenalty(fg[fi], vec(x)) : 0.0;
            const double pb = bg[bi].size() > 1 ? boxPenalty(bg[bi], vec(y)) : 0.0;
            // The sum is formed in double and narrowed once, in this order. expectSamePair
            // compares the bits of the score, so regrouping the terms could change the last bit
            // and fail the test.
            const float e = float(pb + estimateAlpha(vec(x), vec(y), c) + pf);
            if (e > r.score) {
                r.score = e;
                r.foreground = {float(x[0]), float(x[1]), float(x[2])};
                r.background = {float(y[0]), float(y[1]), float(y[2])};
            }
        }
    return r;
}

void expectSamePair(const PalettePair& a, const PalettePair& b)
{
    EXPECT_EQ(a.foreground, b.foreground);
    EXPECT_EQ(a.background, b.background);
    // Comparing bytes tells 0.0 from -0.0 and accepts two NaNs with the same bits; EXPECT_EQ would
    // do neither.
    EXPECT_EQ(std::memcmp(&a.score, &b.score, sizeof(float)), 0) << a.score << " vs " << b.score;
}

TEST(PairSearch, MatchesBruteForceOnRandomPalettes)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> channel(0, 255), boxes(1, 5), colours(1, 7);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<ColourBox<std::uint8_t>> fg(static_cast<std::size_t>(boxes(rng))), bg(static_cast<std::size_t>(boxes(rng)));
        for (auto* side : {&fg, &bg})
            for (ColourBox<std::uint8_t>& b : *side) {
                const int n = colours(rng);
                for (int i = 0; i < n; ++i)
                    b.append({std::uint8_t(channel(rng)), std::uint8_t(channel(rng)), std::uint8_t(channel(rng))});
                updateBoxStatistics(b);
            }
        const Vec3 c{double(channel(rng)), double(channel(rng)), double(channel(rng))};
        SCOPED_TRACE(trial);
        expectSamePair(pairSearch(fg, bg, c), bruteForce(fg, bg, c));
    }
}

// One-level pyramids holding a single colour each.
PalettePyramid<std::uint8_t> single(Rgb<std::uint8_t> colour, int classBit)
{
    return build(uniformSource<std::uint8_t>(1, 1, colour), everyPixel(1, 1, classBit), 5.0);
}

TEST(FindPalettePair, MidpointStopsWithTheOnlyPair)
{
    const auto fg = single({200, 100, 0}, 2), bg = single({0, 100, 40}, 4);
    const PaletteSearch<std::uint8_t> prepared(fg, bg);
    const Rgb<float> c{100, 100, 20};
    for (const PalettePair& p : {findPalettePair<std::uint8_t>({0, 0}, c, fg, bg, 0, 0, -0.01f),
                                 prepared.find({0, 0}, c, 0, 0, -0.01f)}) {
        // The query (100, 100, 20) is the exact midpoint of the two colours, so the score is
        // exactly 0 and passes the threshold of -0.01.
        EXPECT_EQ(p.foreground, (Rgb<float>{200, 100, 0}));
        EXPECT_EQ(p.background, (Rgb<float>{0, 100, 40}));
        EXPECT_EQ(p.score, 0.0f);
    }
}

TEST(FindPalettePair, IdenticalColoursEverywhereGiveTheSentinel)
{
    const auto fg = single({7, 7, 7}, 2), bg = single({7, 7, 7}, 4);
    const PaletteSearch<std::uint8_t> prepared(fg, bg);
    for (const PalettePair& p : {findPalettePair<std::uint8_t>({0, 0}, {1, 2, 3}, fg, bg, 0, 0, -0.01f),
                                 prepared.find({0, 0}, {1, 2, 3}, 0, 0, -0.01f)}) {
        // The only pair scores NaN and cannot win, so the result is recognised by its colours of
        // -1.
        EXPECT_EQ(p.foreground, (Rgb<float>{-1, -1, -1}));
        EXPECT_EQ(p.background, (Rgb<float>{-1, -1, -1}));
    }
}

TEST(FindPalettePair, StopsOnThePassScoreNotTheBest)
{
    // Level 0 of the foreground at (0, 0) holds only (100, 0, 0); level 1 also holds
    // (10000, 1, 0), whose segment to black passes exactly through c.
    Source<std::uint16_t> s = uniformSource<std::uint16_t>(2, 4, {100, 0, 0});
    for (int r = 0; r < 2; ++r)
        for (int k = 2; k < 4; ++k)
            s(r, k) = blitz::TinyVector<std::uint16_t, 4>(10000, 1, 0, 0);
    const PalettePyramid<std::uint16_t> fg = build(s, everyPixel(2, 4, 2), 5.0);
    const PalettePyramid<std::uint16_t> bg = build(uniformSource<std::uint16_t>(1, 1, {0, 0, 0}), everyPixel(1, 1, 4), 5.0);
    ASSERT_EQ(fg.levels.size(), 2u);
    const PaletteSearch<std::uint16_t> prepared(fg, bg);
    // Against (100, 0, 0) this colour is 0.005 away from the segment, a score of -0.005. On the
    // way from black to (10000, 1, 0), the point at 50/10000 is (50, 0.005, 0), which is c.
    const Rgb<float> c{50, 0.005f, 0};
    struct Case {
        float threshold;
        Rgb<float> foreground;
    };
    // A score of -0.005 is above -0.01, so the first case stops at level 0 although level 1 holds
    // a better pair. It is below -0.001, so the second case climbs.
    for (const Case& k : {Case{-0.01f, {100, 0, 0}}, Case{-0.001f, {10000, 1, 0}}}) {
        SCOPED_TRACE(k.threshold);
        const PalettePair plain = findPalettePair<std::uint16_t>({0, 0}, c, fg, bg, 0, 0, k.threshold);
        EXPECT_EQ(plain.foreground, k.foreground);
        expectSamePair(prepared.find({0, 0}, c, 0, 0, k.threshold), plain);
    }
}

TEST(GatherPalette, ClimbsToTheFirstCellWithColours)
{
    // Foreground only in the right half of a 4x4 source: the left level-0 cells are empty.
    PaletteClassTest t = everyPixel(4, 4, 2);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 2; ++k)
            t.status(r, k) = 0x80 | 4;
    const PalettePyramid<std::uint8_t> p = build(uniformSource<std::uint8_t>(4, 4, {5, 6, 7}), t, 5.0);
    const GatheredPalette<std::uint8_t> left = gatherPalette(p, {3, 1}, 0);
    // Position (3, 1) lies in the empty left half; one level up, its cell also takes in the right
    // half.
    EXPECT_EQ(left.level, 1);
    ASSERT_EQ(left.boxes.size(), 1u);
    EXPECT_EQ(left.boxes[0].colours[0], (Rgb<std::uint8_t>{5, 6, 7}));
    EXPECT_EQ(gatherPalette(p, {3, 3}, 0).level, 0);
    EXPECT_TRUE(gatherPalette(p, {9, 9}, 0).boxes.empty());
    EXPECT_TRUE(gatherPalette(p, {0, 0}, 5).boxes.empty());
}

TEST(FindPalettePair, EmptyPalettesThrowForegroundFirst)
{
    PaletteClassTest none = everyPixel(2, 2, 2);
    // The pixels carry class bit 2, so asking for bit 8 matches none of them and leaves a pyramid
    // without colours.
    none.classBit = 8;
    const auto source = uniformSource<std::uint8_t>(2, 2, {1, 1, 1});
    const PalettePyramid<std::uint8_t> empty = build(source, none, 5.0);
    const PalettePyramid<std::uint8_t> full = build(source, everyPixel(2, 2, 2), 5.0);
    struct Case {
        const PalettePyramid<std::uint8_t>* fg;
        const PalettePyramid<std::uint8_t>* bg;
        const char* text;
    };
    for (const Case& k : {Case{&empty, &empty, "Empty foreground palette"}, Case{&empty, &full, "Empty foreground palette"},
                          Case{&full, &empty, "Empty background palette"}}) {
        SCOPED_TRACE(k.text);
        const PaletteSearch<std::uint8_t> prepared(*k.fg, *k.bg);
        // Form 0 is the plain function and form 1 the prepared object. The object is built outside
        // the try block, so an empty palette must be accepted by the constructor and reported only
        // by find.
        for (int form = 0; form < 2; ++form) {
            try {
                if (form == 0)
                    findPalettePair<std::uint8_t>({1, 1}, {1, 2, 3}, *k.fg, *k.bg, 0, 0, -0.01f);
                else
                    prepared.find({1, 1}, {1, 2, 3}, 0, 0, -0.01f);
                ADD_FAILURE() << "no throw";
            } catch (const sorvane::EmptyPaletteError& e) {
                EXPECT_STREQ(e.what(), k.text);
            }
        }
    }
}

template <class C> void preparedMatchesPlain(unsigned seed, int rows, int columns)
{
    const Source<C> source = clusteredSource<C>(rows, columns, 12, std::numeric_limits<C>::max() / 20, seed);
    PaletteClassTest fgTest = everyPixel(rows, columns, 2);
    PaletteClassTest bgTest = everyPixel(rows, columns, 4);
    // Left part foreground, right part background, a band of both in between.
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            // With 40 columns the foreground takes 0..23 and the background 16..39, so 16..23
            // belong to both. Outside that band a pixel belongs to one class only, and colours of
            // the other have to come from further away.
            fgTest.status(r, k) = k < columns * 3 / 5 ? 0x82 : 0x80;
            bgTest.status(r, k) = k >= columns * 2 / 5 ? 0x84 : 0x80;
        }
    const double threshold = std::numeric_limits<C>::max() / 40.0;
    const PalettePyramid<C> fg = build(source, fgTest, threshold);
    const PalettePyramid<C> bg = build(source, bgTest, threshold);
    const PaletteSearch<C> prepared(fg, bg);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            const auto& px = source(r, k);
            const Rgb<float> c{float(px[0]), float(px[1]), float(px[2])};
            SCOPED_TRACE(::testing::Message() << r << "," << k);
            expectSamePair(prepared.find({r, k}, c, 0, 0, -0.01f), findPalettePair<C>({r, k}, c, fg, bg, 0, 0, -0.01f));
        }
}

TEST(PaletteSearch, PreparedFormMatchesThePlainForm)
{
    preparedMatchesPlain<std::uint8_t>(3, 24, 40);
    preparedMatchesPlain<std::uint16_t>(4, 17, 33);
}

} // namespace

} // namespace palette_search_test
