#include "segmentation/ChamferBands.h"

#include "geometry/Boxes.h"
#include "image/ArrayBoxes.h"
#include "support/ForcedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>

namespace sorvane::classification {
namespace {

using ChamferWidths = blitz::Array<std::int32_t, 2>;

// The two scans as written down: the whole box row by row, forward then backward.
void referenceChamfer(ChamferWidths& w, const IntBox& b)
{
    const auto at = [&](int i, int j) { return std::int64_t{w(i, j)}; };
    for (int i = b.lower[0]; i <= b.upper[0]; ++i)
        for (int j = b.lower[1]; j <= b.upper[1]; ++j)
            w(i, j) = static_cast<std::int32_t>(std::min({at(i, j), at(i, j - 1) + 70, at(i - 1, j - 1) + 99,
                                                          at(i - 1, j) + 70, at(i - 1, j + 1) + 99}));
    for (int i = b.upper[0]; i >= b.lower[0]; --i)
        for (int j = b.upper[1]; j >= b.lower[1]; --j)
            w(i, j) = static_cast<std::int32_t>(std::min({at(i, j), at(i, j + 1) + 70, at(i + 1, j + 1) + 99,
                                                          at(i + 1, j) + 70, at(i + 1, j - 1) + 99}));
}

enum class ChamferFill { Random, Spikes };

struct ChamferCase {
    const char* what;
    int rows, columns, lower0, lower1, bandRows;
    std::int32_t lowest, highest;
    ChamferFill fill;
};

// Widths over the box grown by 1 (margin included) within [lowest, highest]; Spikes puts the
// lowest width at one pixel of the first and of the last row in a field of the highest, so
// the scans carry it as far as it can reach.
ChamferWidths chamferInput(const ChamferCase& c, const IntBox& box)
{
    ChamferWidths w;
    resizeArrayToBox(IntBox(pointMinusScalar(box.lower, 1), pointPlusScalar(box.upper, 1)), w);
    if (c.fill == ChamferFill::Spikes) {
        w = c.highest;
        w(box.lower[0], box.lower[1] + c.columns / 2) = c.lowest;
        w(box.upper[0], box.lower[1] + c.columns / 3) = c.lowest;
        return w;
    }
    std::mt19937 random(static_cast<unsigned>(c.rows * 131 + c.columns));
    std::uniform_int_distribution<std::int32_t> width(c.lowest, c.highest);
    for (auto it = w.begin(); it != w.end(); ++it)
        *it = width(random);
    return w;
}

TEST(ChamferBandsTest, BandsGiveTheOneScanOverTheWholeBox)
{
    const ChamferCase cases[] = {
        {"one pixel", 1, 1, 0, 0, 128, 0, 5000, ChamferFill::Random},
        {"one row", 1, 9, 0, 0, 1, 0, 5000, ChamferFill::Random},
        {"one column, bands of one row", 9, 1, 0, 0, 1, 0, 5000, ChamferFill::Random},
        {"bands of one row", 40, 17, 0, 0, 1, 100, 900, ChamferFill::Random},
        {"smaller than one band", 40, 17, 0, 0, 128, 0, 20000, ChamferFill::Random},
        {"rescan longer than a band", 300, 23, 0, 0, 7, 0, 3000, ChamferFill::Spikes},
        {"rescan beyond the image", 60, 11, 0, 0, 5, 0, 20000, ChamferFill::Spikes},
        {"box not at the origin", 90, 13, -5, 3, 8, 0, 1500, ChamferFill::Spikes},
        {"first row on a band boundary", 70, 12, 16, -2, 16, 0, 2000, ChamferFill::Random},
        {"widths near the 32-bit limit", 50, 10, 0, 0, 4, INT32_MAX - 2000, INT32_MAX, ChamferFill::Random},
        {"no range to carry", 30, 10, 0, 0, 3, 7, 7, ChamferFill::Random},
    };
    for (const ChamferCase& c : cases)
        for (const int workers : {1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << workers << " workers");
            const tessaro::testsupport::ForcedProcessors forced(workers);
            const IntBox box(c.lower0, c.lower1, c.lower0 + c.rows - 1, c.lower1 + c.columns - 1);
            ChamferWidths expected = chamferInput(c, box);
            ChamferWidths banded = chamferInput(c, box);
            referenceChamfer(expected, box);
            chamferInBands(banded, box, c.bandRows, chamferContextRows(c.lowest, c.highest));
            ASSERT_TRUE(blitz::all(expected == banded));
        }
}

TEST(ChamferBandsTest, ContextCoversWhatTheCostsCanCarry)
{
    // A path over r rows costs at least 70 r: beyond (highest - lowest) / 70 rows nothing
    // can win the minimum.
    EXPECT_EQ(chamferContextRows(0, 0), 1);
    EXPECT_EQ(chamferContextRows(0, 69), 1);
    EXPECT_EQ(chamferContextRows(0, 70), 2);
    EXPECT_EQ(chamferContextRows(-700, 700), 21);
    EXPECT_EQ(chamferContextRows(INT32_MIN, INT32_MAX), static_cast<int>((std::int64_t{UINT32_MAX}) / 70 + 1));
    EXPECT_EQ(chamferContextRows(5, 4), 0);
}

} // namespace
} // namespace sorvane::classification
