// A client's whole path through the public header: a session over an 8-bit buffer, Analyse
// Image, and the outlines the session publishes.

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int goOn(std::uint8_t, int) { return 0; }

struct DiscCase {
    const char* name;
    int width, height;
    float column, row, radius;   // centre in pixel-corner coordinates, as the outlines use
    std::uint32_t disc, background;
};

class DiscOutline : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscOutline, GivesOneClosedOutlineWithinOneAndAHalfPixelsOfTheCircle)
{
    const DiscCase& c = GetParam();
    // Rows padded beyond the pixels, which the engine must not read as pixels.
    const int rowPixels = c.width + 3;
    std::vector<std::uint32_t> pixels(std::size_t(rowPixels) * c.height, 0xFF00FF00u);
    for (int r = 0; r < c.height; ++r)
        for (int x = 0; x < c.width; ++x)
            pixels[std::size_t(r) * rowPixels + x] =
                std::hypot(x + 0.5f - c.column, r + 0.5f - c.row) <= c.radius ? c.disc : c.background;

    SvLibrary* library = SvInit();
    ASSERT_NE(library, nullptr);
    SvSession* session = SvBeginSession(library, c.width, c.height, 4 * rowPixels, 1, pixels.data());
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), 0);
    EXPECT_EQ(session->segmented, 1);

    ASSERT_EQ(session->outlineCount, 1);
    const SvOutline& o = session->outlines[0];
    ASSERT_GE(o.n, 8);
    EXPECT_EQ(o.points[0], o.points[2 * (o.n - 1)]);
    EXPECT_EQ(o.points[1], o.points[2 * (o.n - 1) + 1]);
    double twiceArea = 0;
    for (int i = 0; i < o.n; ++i) {
        const float x = o.points[2 * i], y = o.points[2 * i + 1];
        EXPECT_LE(std::fabs(std::hypot(x - c.column, y - c.row) - c.radius), 1.5f) << "point " << i << ": " << x
                                                                                   << ", " << y;
        const int j = (i + 1) % o.n;
        twiceArea += double(x) * o.points[2 * j + 1] - double(o.points[2 * j]) * y;
    }
    // Points near the circle could still bunch on one side: the outline must go all round.
    const double area = std::fabs(twiceArea) / 2;
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(area, pi * c.radius * c.radius, 2 * pi * c.radius * 1.5);

    EXPECT_EQ(SvEndSession(session), 0);
    EXPECT_EQ(SvFinish(library), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Discs, DiscOutline,
    ::testing::Values(DiscCase{"centred", 64, 64, 32.0f, 32.0f, 20.0f, 0xFF3050D0u, 0xFFE0E0E0u},
                      DiscCase{"offCentreDarkOnLight", 80, 56, 45.3f, 24.7f, 13.5f, 0xFF101010u, 0xFFF0F0F0u},
                      DiscCase{"lightOnDark", 48, 72, 22.0f, 40.0f, 16.0f, 0xFFF0E0C0u, 0xFF202840u}),
    [](const ::testing::TestParamInfo<DiscCase>& info) { return std::string(info.param.name); });

} // namespace
