/*
 * Feeds hand-made engine polylines to ShapeOutline and checks the scaled items, bounds and edge
 * hits it derives from them. PublishedOutlines builds the session record that rebuild reads. For
 * long lines, which are split into pieces, referenceHit answers the same question on the unsplit
 * line and the two are compared over a grid of points.
 */
#include "model/ShapeOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A session record publishing the given polylines (workspace points).
struct PublishedOutlines {
    // The session points into lines, and lines points into these vectors. The object must outlive
    // each rebuild that reads it, and a copy would still point at the original's storage.
    std::vector<std::vector<float>> points;
    std::vector<SvOutline> lines;
    SvSession session{};

    explicit PublishedOutlines(std::vector<std::vector<float>> polylines) : points(std::move(polylines))
    {
        // Two floats make a point, so the ten floats of a closed box are published as five points.
        for (auto& p : points)
            lines.push_back({p.data(), int32_t(p.size() / 2), 0});
        // Taken after the loop, because push_back may move the elements of lines.
        session.outlines = lines.data();
        session.outlineCount = int32_t(lines.size());
    }
};

// The hit rule over whole polylines, as the outline states it.
bool referenceHit(const std::vector<float>& line, int divisor, QPointF p, double t)
{
    QPolygonF poly;
    for (size_t k = 0; k + 1 < line.size(); k += 2)
        poly << QPointF(line[k], line[k + 1]) * divisor;
    // The tolerance does not reach past the bounds of the whole line: with a left side at x = 2, a
    // point at x = 1 misses even when t is 1.5.
    if (!poly.boundingRect().contains(p))
        return false;
    for (qsizetype k = 0; k + 1 < poly.size(); ++k) {
        // Each segment is hit in the box around both end squares, not by true distance. For (0, 0)
        // to (10, 10) and t = 1, the point (9, 1) counts as a hit.
        const QRectF a(poly[k] - QPointF(t, t), QSizeF(2 * t, 2 * t));
        const QRectF b(poly[k + 1] - QPointF(t, t), QSizeF(2 * t, 2 * t));
        if (a.united(b).contains(p))
            return true;
    }
    return false;
}

// A wavy closed line of n points around (100, 80).
std::vector<float> wavyLoop(int n)
{
    std::vector<float> line;
    for (int k = 0; k < n; ++k) {
        // Dividing by n - 1 puts the last point at a full turn, back on the first one apart from
        // rounding.
        const double a = 2 * M_PI * k / (n - 1);
        const double r = 50 + 6 * std::sin(9 * a);
        line.push_back(float(100 + r * std::cos(a)));
        line.push_back(float(80 + r * std::sin(a)));
    }
    return line;
}

} // namespace

TEST(ShapeOutline, RebuildScalesByTheDivisorAndKeepsTheBounds)
{
    PublishedOutlines published({{1, 1, 5, 1, 5, 4, 1, 4, 1, 1}, {10, 10, 12, 13}});
    ShapeOutline outline;
    outline.rebuild(&published.session, 2);

    ASSERT_EQ(outline.items().size(), 2);
    // Point 2 is the float pair (5, 4), doubled by the divisor.
    EXPECT_EQ(outline.items()[0].polyline.at(2), QPointF(10, 8));
    EXPECT_EQ(outline.items()[0].bounds, QRectF(2, 2, 8, 6));
    EXPECT_EQ(outline.items()[1].bounds, QRectF(20, 20, 4, 6));
    // The union runs from (2, 2) to (24, 26), hence the size 22 by 24.
    EXPECT_EQ(outline.bounds(), ImageRectF(2, 2, 22, 24));

    // A null session empties the outline. The size of -1 marks it as having no area, since a zero
    // size would still count as touching.
    outline.rebuild(nullptr, 2);
    EXPECT_TRUE(outline.items().isEmpty());
    EXPECT_EQ(outline.bounds(), ImageRectF(0, 0, -1, -1));
}

TEST(ShapeOutline, HitIsAnEdgeWithinTheToleranceAndNothingFarOff)
{
    PublishedOutlines published({{1, 1, 5, 1, 5, 4, 1, 4, 1, 1}});
    ShapeOutline outline;
    outline.rebuild(&published.session, 2);

    // The box runs from (2, 2) to (10, 8) in image pixels, so (9, 3) is 1 away from the top and
    // right sides.
    const ShapeHit near = outline.hitTest({9, 3}, 1.5);
    EXPECT_EQ(near.kind, ShapeHit::Edge);
    EXPECT_EQ(near.cursor, 0);
    EXPECT_EQ(near.point, QPointF(9, 3));
    const ShapeHit far = outline.hitTest({40, 40}, 1.5);
    EXPECT_EQ(far.kind, ShapeHit::Nothing);
    EXPECT_EQ(far.cursor, 10);
    EXPECT_EQ(outline.hitTest({6, 5}, 1.5).kind, ShapeHit::Nothing); // inside, off the line
}

TEST(ShapeOutline, LongPolylinesArePiecesOfAtMost64PointsWithTheSameHits)
{
    const std::vector<float> loop = wavyLoop(1000);
    PublishedOutlines published({loop});
    ShapeOutline outline;
    outline.rebuild(&published.session, 1);

    // Neighbouring pieces share a point, so a full piece of 64 points adds 63 segments: 999 / 63
    // rounds up to 16.
    ASSERT_EQ(outline.items().size(), 16);
    for (qsizetype i = 0; i < outline.items().size(); ++i) {
        EXPECT_LE(outline.items()[i].polyline.size(), ShapeOutline::kMaxItemPoints);
        if (i > 0) {
            // Without the shared point, the segment between two pieces would belong to neither and
            // could not be hit.
            EXPECT_EQ(outline.items()[i].polyline.first(), outline.items()[i - 1].polyline.last());
        }
    }
    EXPECT_EQ(outline.items().last().polyline.last(), QPointF(loop[1998], loop[1999]));

    QPolygonF whole;
    for (size_t k = 0; k < loop.size(); k += 2)
        whole << QPointF(loop[k], loop[k + 1]);
    EXPECT_EQ(outline.bounds(), ImageRectF(whole.boundingRect()));

    int hits = 0;
    for (double y = 20; y < 140; y += 0.7)
        for (double x = 40; x < 160; x += 0.7) {
            const bool expected = referenceHit(loop, 1, {x, y}, 2.0);
            // Splitting must not change any answer, so each grid point is compared with the
            // unsplit line.
            ASSERT_EQ(outline.hitTest({x, y}, 2.0).kind == ShapeHit::Edge, expected) << x << "," << y;
            hits += expected;
        }
    // Guards against both sides agreeing only because nothing is ever hit.
    EXPECT_GT(hits, 1000);
}
