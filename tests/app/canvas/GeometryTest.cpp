// The canvas's arithmetic over one table of cases.
#include "canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

namespace geometry_test {

using namespace canvasgeometry;

TEST(CanvasGeometry, ZoomRequests)
{
    // An empty optional means that the request is refused, which the table expects for zero,
    // negative and NaN factors.
    struct Case { double current; bool absolute; double factor; std::optional<double> zoom; };
    const Case cases[] = {
        {1.0, true, 40.0, 16.0},       // capped
        {8.0, false, 4.0, 16.0},       // relative, capped
        {2.0, false, 1.25, 2.5},
        {1.0, true, 0.0, std::nullopt},
        {1.0, true, -3.0, std::nullopt},
        {1.0, false, 0.0, std::nullopt},
        {1.0, true, std::nan(""), std::nullopt},
    };
    // An absolute factor is the new zoom itself, a relative one multiplies the current zoom: 2.0 ×
    // 1.25 gives 2.5, while 8.0 × 4.0 = 32 is cut to 16.
    for (const Case& c : cases)
        EXPECT_EQ(requestedZoom(c.current, c.absolute, c.factor), c.zoom)
            << c.current << " " << c.absolute << " " << c.factor;
}

TEST(CanvasGeometry, FitPlacementAndDirtyArea)
{
    // The smaller of the two side ratios wins, so the whole image fits: 400/1000 = 0.4 against
    // 300/500 = 0.6.
    EXPECT_DOUBLE_EQ(fitZoom({1000, 500}, {400, 300}), 0.4);
    EXPECT_DOUBLE_EQ(fitZoom({500, 1000}, {400, 300}), 0.3);
    EXPECT_DOUBLE_EQ(fitZoom({}, {400, 300}), 300.0); // no image counts as 1 × 1

    struct Place { QSize image; double zoom; QSize canvas; QRect rect; };
    const Place places[] = {
        {{100, 50}, 1.0, {400, 300}, {150, 125, 100, 50}},
        {{100, 50}, 8.0, {800, 400}, {0, 0, 800, 400}},
        {{100, 50}, 8.0, {900, 300}, {50, 0, 800, 300}}, // only the wider side centres
        {{3, 3}, 0.4, {10, 10}, {4, 4, 1, 1}},           // 1.2 truncates to 1
    };
    // Spare room is halved on each side: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125. A side
    // longer than the canvas starts at 0 and is cut to the canvas, as 400 becomes 300 in the third
    // row.
    for (const Place& p : places)
        EXPECT_EQ(placeImage(zoomedSize(p.image, p.zoom), p.canvas), p.rect) << p.zoom;

    struct Dirty { ImageRectF rect; double zoom; DirtyHint hint; QPoint origin; QRect widget; };
    const Dirty dirty[] = {
        {{10, 10, 1, 1}, 2.0, DirtyGrow4_5, {}, QRect(QPoint(15, 15), QPoint(26, 26))},
        {{10, 10, 1, 1}, 2.0, DirtyGrow2, {}, QRect(QPoint(18, 18), QPoint(23, 23))},
        {{10, 10, 1, 1}, 2.0, DirtyExact, {5, 7}, QRect(25, 27, 2, 2)},
        {{0.3, 0.3, 0.5, 0.5}, 3.0, DirtyExact, {}, QRect(QPoint(0, 0), QPoint(2, 2))},
        {{10, 10, 1, 1}, 2.0, DirtyHint(7), {}, QRect(20, 20, 2, 2)}, // unknown hint adds nothing
        // far coordinates saturate at 2^29 instead of converting beyond the int range
        {{-1e300, 0, 2e300, 1}, 16.0, DirtyExact, {}, QRect(QPoint(-(1 << 29), 0), QPoint((1 << 29) - 1, 15))},
    };
    // The scaled rectangle is rounded outwards, then grown by the hint and moved by the origin.
    // Image pixel 10 at zoom 2 covers 20 to 21; DirtyGrow2 makes that 18 to 23 and DirtyGrow4_5
    // makes it 15 to 26. From 0.3 to 0.8 at zoom 3 is 0.9 to 2.4, so pixels 0 to 2. A QRect built
    // from two points includes both corners.
    for (const Dirty& d : dirty)
        EXPECT_EQ(dirtyWidgetRect(d.rect, d.zoom, d.hint, d.origin), d.widget) << d.hint;
}

} // namespace geometry_test
