#include "segmentation/SegmentLabelCleanup.h"

#include "progress/SvExCancel.h"
#include "sorvane/outline/LabelFixture.h"
#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace sorvane {
namespace {

using testing::LabelImage;
using testing::labelImage;

// The domain of a cleaned frame as letters: label 0 is 'a'.
std::vector<std::string> letters(const LabelImage& img)
{
    std::vector<std::string> rows;
    for (int r = img.box.lower[0]; r <= img.box.upper[0]; ++r) {
        std::string row;
        for (int c = img.box.lower[1]; c <= img.box.upper[1]; ++c) {
            const std::int32_t v = img.frame(r, c);
            row += v >= 0 && v < 26 ? static_cast<char>('a' + v) : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

struct CleanupCase {
    const char* name;
    std::vector<std::string> input;   // 'b' is label 1 ('a' = 0 is the segmentation's margin)
    std::vector<std::string> expected;
    std::int32_t expectedCount;
};

const CleanupCase kCases[] = {
    {"lone pixel takes its surrounding label", {"bbb", "bcb", "bbb"}, {"aaa", "aaa", "aaa"}, 1},
    {"two lone neighbours become one segment", {"bbbb", "bcdb", "bbbb"}, {"aaaa", "abba", "aaaa"}, 2},
    {"one input label in two areas gives two segments", {"bbcbb", "bbcbb"}, {"aabcc", "aabcc"}, 3},
    {"labels follow the storage order of first pixels", {"ddcc", "ddbb"}, {"aabb", "aacc"}, 3},
    {"a lone pixel at the border stays apart", {"cbb", "bbb"}, {"abb", "bbb"}, 2},
    // Direct votes alone would pick b (up, then right); the four diagonal c's outvote it.
    {"diagonal votes count after direct ones",
     {"ccbcc", "ccbcc", "ccxbb", "ccccc"},
     {"aabcc", "aabcc", "aaadd", "aaaaa"},
     4},
    // Up b, left e, right d, down f, then diagonals b, c, e, f: b, e and f end with two
    // votes each, and b, the first to reach two, keeps the pixel.
    {"a tie goes to the label that led first",
     {"bbbcc", "bbbcc", "eexdd", "eeffd", "eeffd"},
     {"aaabb", "aaabb", "ccadd", "cceed", "cceed"},
     5},
    {"a lone pixel beside a no-object area joins it",
     {"..bb", "..bb", "bcbb", "bbbb"},
     {"aabb", "aabb", "babb", "bbbb"},
     2},
    {"a single pixel", {"c"}, {"a"}, 1},
    {"a single row", {"bbcdd"}, {"aabcc"}, 3},
};

TEST(SegmentLabelCleanup, Cases)
{
    for (const CleanupCase& cs : kCases) {
        SCOPED_TRACE(cs.name);
        LabelImage img = labelImage(cs.input, 7);
        std::int32_t count = 30;
        cleanSegmentLabels(2.0f, img.box, img.frame, count);
        EXPECT_EQ(letters(img), cs.expected);
        EXPECT_EQ(count, cs.expectedCount);
        for (int r = -2; r <= img.box.upper[0] + 2; ++r)
            for (int c = -2; c <= img.box.upper[1] + 2; ++c) {
                if (r < 0 || c < 0 || r > img.box.upper[0] || c > img.box.upper[1]) {
                    ASSERT_EQ(img.frame(r, c), -1) << r << "," << c;
                }
            }
    }
}

TEST(SegmentLabelCleanup, OnlyAboveToleranceOne)
{
    for (const float tol : {1.0f, 0.5f, std::nanf("")}) {
        LabelImage img = labelImage({"bcb", "bbb"}, 7);
        const blitz::Array<std::int32_t, 2> before = img.frame.copy();
        std::int32_t count = 3;
        cleanSegmentLabels(tol, img.box, img.frame, count);
        EXPECT_TRUE(blitz::all(img.frame == before));
        EXPECT_EQ(count, 3);
    }
}

TEST(SegmentLabelCleanup, RefusesAFrameWithoutMargin)
{
    blitz::Array<std::int32_t, 2> frame(3, 3);
    frame = 1;
    std::int32_t count = 2;
    EXPECT_THROW(cleanSegmentLabels(2.0f, IntBox(0, 0, 2, 2), frame, count), std::invalid_argument);
    EXPECT_TRUE(blitz::all(1 == frame));
    EXPECT_EQ(count, 2);
}

TEST(SegmentLabelCleanup, LabelsBeyondTheCountAreVotedSafely)
{
    // The announced count (2) is below the labels present: the vote table grows instead of
    // being indexed past its end.
    LabelImage img = labelImage({"ggg", "gcg", "ggg"}, 0);
    std::int32_t count = 2;
    cleanSegmentLabels(2.0f, img.box, img.frame, count);
    EXPECT_EQ(letters(img), (std::vector<std::string>{"aaa", "aaa", "aaa"}));
    EXPECT_EQ(count, 1);
}

// Reports of the clean-up, as fractions of its range; stops at report stopAt (0-based, -1
// never). Pool workers report one at a time.
struct CleanupReports : dravik::utility::NxUI {
    std::vector<float> fractions;
    int stopAt = -1;
    void progress(float f, const std::string&) override
    {
        fractions.push_back(f);
        if (static_cast<int>(fractions.size()) - 1 == stopAt)
            throw SvExCancel{};
    }
};

TEST(SegmentLabelCleanup, ReportsEveryBandOfEveryStepAndStopsAtAStopAnswer)
{
    // 300 rows: five bands of 64 in each of the three pool runs and the serial gap fill's rows
    // 0 and 256.
    const IntBox box(0, 0, 299, 30);
    blitz::Array<std::int32_t, 2> input(blitz::Range(-2, 301), blitz::Range(-2, 32));
    std::mt19937 rng(11);
    for (auto it = input.begin(); it != input.end(); ++it)
        *it = 1 + static_cast<std::int32_t>(rng() % 4);
    blitz::Array<std::int32_t, 2> quiet = input.copy();
    std::int32_t quietCount = 5;
    cleanSegmentLabels(2.0f, box, quiet, quietCount);

    for (const int workers : {1, 8}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const tessaro::testsupport::ForcedProcessors forced(workers);
        blitz::Array<std::int32_t, 2> frame = input.copy();
        std::int32_t count = 5;
        CleanupReports reports;
        ProgressRange root(&reports);
        reports.fractions.clear();
        cleanSegmentLabels(2.0f, box, frame, count, root.split(1.0f));
        EXPECT_TRUE(blitz::all(0 == frame - quiet)) << "reports change nothing";
        EXPECT_EQ(count, quietCount);
        EXPECT_GE(reports.fractions.size(), 17u);
        EXPECT_TRUE(std::is_sorted(reports.fractions.begin(), reports.fractions.end()))
            << ::testing::PrintToString(reports.fractions);
        EXPECT_GT(reports.fractions.front(), 0.0f);
        EXPECT_EQ(reports.fractions.back(), 1.0f);

        // A stop at the union-find's last band (after the start's report, the first step's five
        // bands', the gap fill's two and the union-find's first four bands') ends the clean-up
        // there; the count stays.
        frame = input.copy();
        count = 5;
        CleanupReports stopping;
        stopping.stopAt = 12;
        EXPECT_THROW(cleanSegmentLabels(2.0f, box, frame, count, ProgressRange(&stopping)), SvExCancel);
        EXPECT_EQ(count, 5);
        EXPECT_EQ(stopping.fractions.size(), 13u);
    }
}

// Components of equal value over box, numbered by breadth-first floods started in storage
// order: what a canonical labelling must equal.
blitz::Array<std::int32_t, 2> floodNumbering(const blitz::Array<std::int32_t, 2>& a, const IntBox& box)
{
    blitz::Array<std::int32_t, 2> out(a.shape());
    out.reindexSelf(a.base());
    out = -1;
    std::int32_t next = 0;
    std::deque<IntPoint> queue;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            if (out(r, c) >= 0)
                continue;
            out(r, c) = next;
            queue.push_back(IntPoint(r, c));
            while (!queue.empty()) {
                const IntPoint p = queue.front();
                queue.pop_front();
                const int dr[4] = {-1, 0, 0, 1}, dc[4] = {0, -1, 1, 0};
                for (int i = 0; i < 4; ++i) {
                    const int nr = p[0] + dr[i], nc = p[1] + dc[i];
                    if (nr < box.lower[0] || nc < box.lower[1] || nr > box.upper[0] || nc > box.upper[1])
                        continue;
                    if (out(nr, nc) < 0 && a(nr, nc) == a(p[0], p[1])) {
                        out(nr, nc) = next;
                        queue.push_back(IntPoint(nr, nc));
                    }
                }
            }
            ++next;
        }
    return out;
}

TEST(SegmentLabelCleanup, RandomImagesGiveCanonicalConnectedSegments)
{
    std::mt19937 rng(7);
    // Heights past 64 rows cross the clean-up's row bands (cut at multiples of 64).
    const IntPoint sizes[] = {{1, 1}, {1, 9}, {9, 1}, {5, 5}, {37, 41}, {64, 3}, {120, 97}, {300, 23}, {131, 64}};
    for (const IntPoint& size : sizes) {
        for (const int alphabet : {2, 3, 6}) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " of " + std::to_string(alphabet));
            // Domain away from the origin inside a 3-pixel margin.
            const IntBox box(10, 20, 10 + size[0] - 1, 20 + size[1] - 1);
            blitz::Array<std::int32_t, 2> input(blitz::Range(7, box.upper[0] + 3), blitz::Range(17, box.upper[1] + 3));
            input = 0;
            for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                for (int c = box.lower[1]; c <= box.upper[1]; ++c)
                    input(r, c) = 1 + static_cast<std::int32_t>(rng() % alphabet);

            blitz::Array<std::int32_t, 2> oneWorker;
            std::int32_t oneWorkerCount = -1;
            for (const int workers : {1, 2, 8}) {
                SCOPED_TRACE(std::to_string(workers) + " workers");
                const tessaro::testsupport::ForcedProcessors forced(workers);
                blitz::Array<std::int32_t, 2> frame = input.copy();
                std::int32_t count = alphabet + 1;
                cleanSegmentLabels(2.0f, box, frame, count);
                if (workers == 1) {
                    oneWorker.reference(frame);
                    oneWorkerCount = count;
                } else {
                    ASSERT_TRUE(blitz::all(0 == frame - oneWorker));
                    EXPECT_EQ(count, oneWorkerCount);
                    continue;
                }

                const blitz::Array<std::int32_t, 2> canonical = floodNumbering(frame, box);
                std::int32_t highest = -1;
                for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                    for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                        ASSERT_EQ(frame(r, c), canonical(r, c)) << r << "," << c;
                        highest = std::max(highest, frame(r, c));
                    }
                EXPECT_EQ(count, highest + 1);

                // Pixels that shared their input label with a 4-neighbour keep the input's
                // boundaries between them, across and down.
                auto shared = [&](int r, int c) {
                    const int dr[4] = {-1, 0, 0, 1}, dc[4] = {0, -1, 1, 0};
                    for (int i = 0; i < 4; ++i) {
                        const int nr = r + dr[i], nc = c + dc[i];
                        if (nr >= box.lower[0] && nc >= box.lower[1] && nr <= box.upper[0] && nc <= box.upper[1] &&
                            input(nr, nc) == input(r, c))
                            return true;
                    }
                    return false;
                };
                for (int r = box.lower[0]; r <= box.upper[0]; ++r)
                    for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
                        if (c < box.upper[1] && shared(r, c) && shared(r, c + 1)) {
                            ASSERT_EQ(input(r, c) == input(r, c + 1), frame(r, c) == frame(r, c + 1)) << r << "," << c;
                        }
                        if (r < box.upper[0] && shared(r, c) && shared(r + 1, c)) {
                            ASSERT_EQ(input(r, c) == input(r + 1, c), frame(r, c) == frame(r + 1, c)) << r << "," << c;
                        }
                    }
            }
        }
    }
}

// The clean-up as one serial pass over arrays of its own: K beside L, K(p) = L(p) where p
// shares its label with the pixel to its right or below (one beyond the domain too) or to
// its left or above (inside it), else 0; the gap fill on K; then the components of K
// numbered by floods in storage order. The frame is -1 outside box.
blitz::Array<std::int32_t, 2> onePassCleanup(const blitz::Array<std::int32_t, 2>& input, const IntBox& box,
                                             std::int32_t count, std::int32_t& segments)
{
    blitz::Array<std::int32_t, 2> labels = input.copy();
    blitz::Array<std::int32_t, 2> kept(labels.shape());
    kept.reindexSelf(labels.base());
    kept = 0;
    const auto inBox = [&](int r, int c) { return r >= box.lower[0] && c >= box.lower[1] && r <= box.upper[0] && c <= box.upper[1]; };
    for (int r = labels.lbound(0); r <= labels.ubound(0); ++r)
        for (int c = labels.lbound(1); c <= labels.ubound(1); ++c)
            if (!inBox(r, c))
                labels(r, c) = 0;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c) {
            const std::int32_t v = labels(r, c);
            if (labels(r, c + 1) == v || labels(r + 1, c) == v || (c > box.lower[1] && labels(r, c - 1) == v) ||
                (r > box.lower[0] && labels(r - 1, c) == v))
                kept(r, c) = v;
        }
    fillLabelGaps(box, kept, count);
    blitz::Array<std::int32_t, 2> out = floodNumbering(kept, box);
    segments = blitz::max(out) + 1;
    return out;
}

struct BandShape {
    const char* name;
    int top, rows;   // the clean-up cuts its bands at rows that are multiples of 64
    std::int32_t (*label)(int r, int c, std::mt19937& rng);   // r a frame row, c from the domain's first column
};

// Shapes whose components and holes meet the band seams: components across every seam,
// one path winding through all of them, teeth joined only in the last band, lone pixels and
// pairs on the seam rows, and bands of a single row at the top and at the bottom.
const BandShape kBandShapes[] = {
    {"random, two labels", 10, 200, [](int, int, std::mt19937& rng) { return 1 + static_cast<std::int32_t>(rng() % 2); }},
    {"random, three labels, a one-row first band", 63, 130,
     [](int, int, std::mt19937& rng) { return 1 + static_cast<std::int32_t>(rng() % 3); }},
    {"stripes down across every seam", 0, 129, [](int, int c, std::mt19937&) { return 1 + (c / 3) % 2; }},
    {"one path winding through the bands", 5, 190,
     [](int r, int c, std::mt19937&) {
         // Walls on odd rows with a gap at alternate ends.
         const bool gap = (r / 2) % 2 == 0 ? c == 0 : c == 18;
         return r % 2 == 1 && !gap ? 2 : 1;
     }},
    {"teeth joined in the last band", 0, 150, [](int r, int c, std::mt19937&) { return c % 2 == 0 || r == 149 ? 1 : 2; }},
    {"lone pixels and pairs on the seam rows", 30, 120,
     [](int r, int c, std::mt19937&) {
         // Pairs that share their label only across a seam (rows 63 and 64, 127 and 128), and
         // lone pixels beside the seams.
         if ((r == 63 || r == 64) && c % 4 == 1)
             return 3;
         if ((r == 127 || r == 128) && c % 4 == 1)
             return 4;
         if ((r == 63 || r == 128) && c % 4 == 3)
             return 5;
         return 1 + (c / 5) % 2;
     }},
};

TEST(SegmentLabelCleanup, BandedInPlaceStepsMatchOnePassOverSeamShapes)
{
    for (const BandShape& shape : kBandShapes) {
        SCOPED_TRACE(shape.name);
        const int columns = 19;
        const IntBox box(shape.top, 3, shape.top + shape.rows - 1, 3 + columns - 1);
        blitz::Array<std::int32_t, 2> input(blitz::Range(box.lower[0] - 2, box.upper[0] + 2),
                                            blitz::Range(box.lower[1] - 2, box.upper[1] + 2));
        input = -1;
        std::mt19937 rng(5);
        for (int r = box.lower[0]; r <= box.upper[0]; ++r)
            for (int c = box.lower[1]; c <= box.upper[1]; ++c)
                input(r, c) = shape.label(r, c - box.lower[1], rng);
        std::int32_t expectedCount = 0;
        const blitz::Array<std::int32_t, 2> expected = onePassCleanup(input, box, 6, expectedCount);
        for (const int workers : {1, 8}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            const tessaro::testsupport::ForcedProcessors forced(workers);
            blitz::Array<std::int32_t, 2> frame = input.copy();
            std::int32_t count = 6;
            cleanSegmentLabels(2.0f, box, frame, count);
            EXPECT_EQ(count, expectedCount);
            for (int r = frame.lbound(0); r <= frame.ubound(0); ++r)
                for (int c = frame.lbound(1); c <= frame.ubound(1); ++c)
                    ASSERT_EQ(frame(r, c), expected(r, c)) << r << "," << c;
        }
    }
}

} // namespace
} // namespace sorvane
