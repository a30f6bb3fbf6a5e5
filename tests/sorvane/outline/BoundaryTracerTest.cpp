#include "outline/BoundaryTracer.h"
#include "outline/PolylineSimplify.h"
#include "sorvane/outline/LabelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

namespace sorvane {
namespace {

using testing::labelImage;
using testing::pts;
using testing::text;

std::vector<BoundaryRecord> trace(const testing::LabelImage& img)
{
    std::vector<BoundaryRecord> records;
    traceRegionBoundaries(img.box, records, img.frame);
    return records;
}

std::vector<BoundaryRecord> objectBoundaries(const std::vector<BoundaryRecord>& all)
{
    std::vector<BoundaryRecord> kept;
    for (const BoundaryRecord& r : all)
        if (r.rightLabel >= 0 && r.leftLabel >= 0)
            kept.push_back(r);
    return kept;
}

// A boundary between the two labels, in the given orientation or reversed with the labels
// exchanged (the orientation of junction boundaries depends on the scan).
void expectBoundary(const std::vector<BoundaryRecord>& records, std::int32_t right, std::int32_t left,
                    const std::vector<IntPoint>& vertices)
{
    std::vector<IntPoint> reversed(vertices.rbegin(), vertices.rend());
    for (const BoundaryRecord& r : records) {
        if (r.rightLabel == right && r.leftLabel == left && text(r.vertices) == text(vertices))
            return;
        if (r.rightLabel == left && r.leftLabel == right && text(r.vertices) == text(reversed))
            return;
    }
    ADD_FAILURE() << "no boundary " << right << "|" << left << " " << text(vertices);
}

TEST(BoundaryTracer, IslandGivesOneClosedLoopWithTheIslandOnTheRight)
{
    const auto records = trace(labelImage({"aaa", "aba", "aaa"}));
    ASSERT_EQ(records.size(), 2u);
    // First found at column 0: the outer object's boundary with the margin, also closed.
    EXPECT_EQ(records[0].rightLabel, 0);
    EXPECT_EQ(records[0].leftLabel, -1);
    EXPECT_EQ(text(records[0].vertices),
              text(pts({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}})));
    EXPECT_EQ(records[1].rightLabel, 1);
    EXPECT_EQ(records[1].leftLabel, 0);
    EXPECT_EQ(text(records[1].vertices), text(pts({{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}})));
}

TEST(BoundaryTracer, OpenBoundaryRunsFromBorderToBorderWithLabelsSwapped)
{
    const auto records = trace(labelImage({"ab", "ab"}));
    // The first walk went up from the start crack and stopped at the margin; the list was
    // turned round, so it now runs down with a on its right-hand side.
    const auto objects = objectBoundaries(records);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].rightLabel, 0);
    EXPECT_EQ(objects[0].leftLabel, 1);
    EXPECT_EQ(text(objects[0].vertices), text(pts({{0, 1}, {1, 1}, {2, 1}})));
    // The margin boundary of a ends at both junctions with b.
    EXPECT_EQ(records[0].rightLabel, -1);
    EXPECT_EQ(records[0].leftLabel, 0);
    EXPECT_EQ(text(records[0].vertices), text(pts({{0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}})));
}

TEST(BoundaryTracer, JunctionOfThreeEndsThreeBoundaries)
{
    const auto objects = objectBoundaries(trace(labelImage({"aab", "aab", "ccc"})));
    ASSERT_EQ(objects.size(), 3u);
    expectBoundary(objects, 0, 1, pts({{0, 2}, {1, 2}, {2, 2}}));
    expectBoundary(objects, 2, 0, pts({{2, 0}, {2, 1}, {2, 2}}));
    expectBoundary(objects, 2, 1, pts({{2, 2}, {2, 3}}));
}

TEST(BoundaryTracer, SingleRowAndSingleColumn)
{
    const auto row = objectBoundaries(trace(labelImage({"aab"})));
    ASSERT_EQ(row.size(), 1u);
    expectBoundary(row, 0, 1, pts({{0, 2}, {1, 2}}));

    const auto column = objectBoundaries(trace(labelImage({"a", "a", "b"})));
    ASSERT_EQ(column.size(), 1u);
    expectBoundary(column, 1, 0, pts({{2, 0}, {2, 1}}));

    EXPECT_TRUE(objectBoundaries(trace(labelImage({"a"}))).empty());
    EXPECT_TRUE(objectBoundaries(trace(labelImage({"aaaa", "aaaa"}))).empty());
}

TEST(BoundaryTracer, EmptyDomainTracesNothing)
{
    auto img = labelImage({"ab"});
    std::vector<BoundaryRecord> records;
    traceRegionBoundaries(IntBox(0, 1, 0, 0), records, img.frame);
    EXPECT_TRUE(records.empty());
}

TEST(BoundaryTracer, RefusesAFrameWithoutItsRing)
{
    auto img = labelImage({"ab", "ba"});
    const blitz::Array<std::int32_t, 2>& frame = img.frame;
    std::vector<BoundaryRecord> records;
    EXPECT_THROW(traceRegionBoundaries(IntBox(-2, 0, 1, 1), records, frame), std::invalid_argument);
    EXPECT_THROW(traceRegionBoundaries(IntBox(0, 0, 1, 3), records, frame), std::invalid_argument);
    // A ring with cracks of its own would let the walk leave the frame.
    img.frame(-1, 0) = 5;
    EXPECT_THROW(traceRegionBoundaries(img.box, records, frame), std::invalid_argument);
    EXPECT_TRUE(records.empty());
}

// ---- every crack exactly once, with the right labels on the right side -------------------

constexpr int kStepRow[4] = {1, 0, -1, 0};
constexpr int kStepColumn[4] = {0, 1, 0, -1};
constexpr int kEndRow[4] = {1, 0, 0, 1};
constexpr int kEndColumn[4] = {1, 1, 0, 0};

using CrackKey = std::tuple<int, int, int, int>;   // the two pixels, ordered

CrackKey key(int r0, int c0, int r1, int c1)
{
    if (std::tie(r0, c0) > std::tie(r1, c1)) {
        std::swap(r0, r1);
        std::swap(c0, c1);
    }
    return {r0, c0, r1, c1};
}

template <class Label>
void checkCoverage(const IntBox& domain, const blitz::Array<Label, 2>& labels, const std::vector<BoundaryRecord>& records)
{
    std::set<CrackKey> expected;
    for (int r = domain.lower[0] - 1; r <= domain.upper[0] + 1; ++r)
        for (int c = domain.lower[1] - 1; c <= domain.upper[1] + 1; ++c) {
            if (c + 1 <= domain.upper[1] + 1 && labels(r, c) != labels(r, c + 1))
                expected.insert(key(r, c, r, c + 1));
            if (r + 1 <= domain.upper[0] + 1 && labels(r, c) != labels(r + 1, c))
                expected.insert(key(r, c, r + 1, c));
        }

    std::set<CrackKey> seen;
    for (const BoundaryRecord& rec : records) {
        const auto& v = rec.vertices;
        ASSERT_GE(v.size(), 2u);
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            int d = -1;
            for (int k = 0; k < 4; ++k)
                if (v[i + 1][0] - v[i][0] == kStepRow[k] && v[i + 1][1] - v[i][1] == kStepColumn[k])
                    d = k;
            ASSERT_GE(d, 0) << "not a unit step: " << text(v);
            const int pr = v[i + 1][0] - kEndRow[d];
            const int pc = v[i + 1][1] - kEndColumn[d];
            const int orow = pr + kStepRow[(d + 1) & 3];
            const int ocol = pc + kStepColumn[(d + 1) & 3];
            EXPECT_EQ(static_cast<std::int32_t>(labels(pr, pc)), rec.rightLabel) << text(v);
            EXPECT_EQ(static_cast<std::int32_t>(labels(orow, ocol)), rec.leftLabel) << text(v);
            EXPECT_TRUE(seen.insert(key(pr, pc, orow, ocol)).second) << "crack walked twice: " << text(v);
        }
        if (!pointEquals(v.front(), v.back())) {
            // An open boundary ends where a third label meets it.
            for (const IntPoint& end : {v.front(), v.back()}) {
                std::set<Label> around{labels(end[0] - 1, end[1] - 1), labels(end[0] - 1, end[1]),
                                       labels(end[0], end[1] - 1), labels(end[0], end[1])};
                EXPECT_GE(around.size(), 3u) << "open end without a junction: " << text(v);
            }
        }
    }
    EXPECT_EQ(seen, expected);
}

// The scan position of a crack's first pixel: column, row, then its left crack before its
// upper one. A trace starts at the first crack the scan has not seen traced, so every record
// must begin later in the scan than the one before it; its earliest crack is its start.
using ScanKey = std::tuple<int, int, int>;

void checkScanOrder(const std::vector<BoundaryRecord>& records)
{
    std::vector<ScanKey> starts;
    for (const BoundaryRecord& rec : records) {
        ScanKey first{INT_MAX, INT_MAX, INT_MAX};
        const auto& v = rec.vertices;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            // A step along a column lies between two pixels of one row, a left crack of the
            // pixel on its right; a step along a row is an upper crack of the pixel below.
            const ScanKey k = v[i][1] == v[i + 1][1]
                                  ? ScanKey{v[i][1], std::min(v[i][0], v[i + 1][0]), 0}
                                  : ScanKey{std::min(v[i][1], v[i + 1][1]), v[i][0], 1};
            first = std::min(first, k);
        }
        starts.push_back(first);
    }
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_LT(starts[i - 1], starts[i]) << "record " << i << " begins before the one ahead of it in the scan";
}

TEST(BoundaryTracer, CheckerboardKeepsEveryCrackOnce)
{
    const auto img = labelImage({"abab", "baba", "abab"});
    const auto records = trace(img);
    checkCoverage(img.box, img.frame, records);
}

TEST(BoundaryTracer, RandomImagesAndViewsCoverEveryCrackOnce)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        const int h = 1 + static_cast<int>(rng() % 8);
        const int w = 1 + static_cast<int>(rng() % 8);
        const int nLabels = 2 + static_cast<int>(rng() % 3);
        blitz::Array<std::int32_t, 2> frame = testing::arrayOver<std::int32_t>(IntBox(-2, -2, h + 1, w + 1));
        frame = -1;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                frame(r, c) = static_cast<int>(rng() % (nLabels + 1)) - 1;
        SCOPED_TRACE(round);

        std::vector<BoundaryRecord> records;
        traceRegionBoundaries(IntBox(0, 0, h - 1, w - 1), records, frame);
        checkCoverage(IntBox(0, 0, h - 1, w - 1), frame, records);
        checkScanOrder(records);

        // A transposed view (column stride larger than the row stride) over the same memory.
        const blitz::Array<std::int32_t, 2> transposed = frame.transpose(1, 0);
        std::vector<BoundaryRecord> viewRecords;
        traceRegionBoundaries(IntBox(0, 0, w - 1, h - 1), viewRecords, transposed);
        checkCoverage(IntBox(0, 0, w - 1, h - 1), transposed, viewRecords);
        if (HasFailure())
            return;
    }
}

// The scan finds its start pixels in bands of 64 rows: heights around the band's edges, and
// a domain that starts off the frame's first row, keep every crack and the scan's order.
TEST(BoundaryTracer, TallImagesKeepEveryCrackAndTheScanOrderAcrossRowBands)
{
    struct Case {
        int top, height, width;
    } const cases[] = {{0, 63, 5}, {0, 64, 7}, {0, 65, 3}, {5, 128, 9}, {-3, 130, 4}, {0, 200, 1}};
    std::mt19937 rng(777);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "top " << c.top << ", " << c.height << " x " << c.width);
        const IntBox domain(c.top, 0, c.top + c.height - 1, c.width - 1);
        blitz::Array<std::int32_t, 2> frame =
            testing::arrayOver<std::int32_t>(IntBox(c.top - 2, -2, c.top + c.height + 1, c.width + 1));
        frame = -1;
        // Blocks of 1-3 rows and columns, so islands and long boundaries cross the bands' edges.
        for (int r = 0; r < c.height; ++r)
            for (int x = 0; x < c.width; ++x)
                frame(c.top + r, x) = static_cast<int>((rng() % 4 == 0 ? rng() : (r / 3) * 7 + x / 2) % 5);
        std::vector<BoundaryRecord> records;
        traceRegionBoundaries(domain, records, frame);
        checkCoverage(domain, frame, records);
        checkScanOrder(records);
    }
}

TEST(BoundaryTracer, PatchMaskBytesAreTracedAndSimplifiedOnLatticePoints)
{
    // The Patch mask use: bytes in a plane one pixel larger whose ring is 0.
    blitz::Array<std::uint8_t, 2> mask = testing::arrayOver<std::uint8_t>(IntBox(9, 19, 12, 23));
    mask = 0;
    const char* rows[] = {"110", "011"};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            mask(10 + r, 20 + c) = rows[r][c] == '1' ? 255 : 0;

    std::vector<BoundaryRecord> records;
    traceRegionBoundaries(IntBox(10, 20, 11, 22), records, mask);
    checkCoverage(IntBox(10, 20, 11, 22), mask, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rightLabel, 255);
    EXPECT_EQ(records[0].leftLabel, 0);
    simplifyPolyline(records[0].vertices, 0.1f);
    EXPECT_EQ(text(records[0].vertices),
              text(pts({{10, 20}, {10, 22}, {11, 22}, {11, 23}, {12, 23}, {12, 21}, {11, 21}, {11, 20}, {10, 20}})));
}

} // namespace
} // namespace sorvane
