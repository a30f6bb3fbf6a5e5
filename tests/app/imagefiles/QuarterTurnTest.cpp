// The one-pass quarter turns against the toolkit's turn and mirror, with sides that are and
// are not multiples of a tile.
#include "io/QuarterTurn.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

QImage numbered(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | std::uint32_t(y * width + x) * 2654435761u >> 8;
    }
    return image;
}

// The toolkit's reading of each orientation: the turn, then a left-right mirror.
QImage toolkitTurn(const QImage& image, int orientation)
{
    const int degrees = orientation <= 6 ? 90 : -90;
    const QImage turned = image.transformed(QTransform().rotate(degrees));
    return orientation == 5 || orientation == 7 ? turned.mirrored(true, false) : turned;
}

TEST(QuarterTurn, EveryTurnMatchesTheToolkit)
{
    const QSize sizes[] = {{70, 30}, {1, 1}, {128, 64}, {300, 129}};
    for (const QSize size : sizes)
        for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32})
            for (int orientation = 5; orientation <= 8; ++orientation) {
                SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << " format " << format
                                                << " orientation " << orientation);
                const QImage image = numbered(size.width(), size.height(), format);
                QuarterTurn turn;
                ASSERT_TRUE(quarterTurnOfOrientation(orientation, &turn));
                const QImage turned = quarterTurned(image, turn);
                EXPECT_EQ(turned.format(), format);
                EXPECT_TRUE(turned == toolkitTurn(image, orientation));
            }
    QuarterTurn turn;
    for (int orientation : {0, 1, 2, 3, 4, 9})
        EXPECT_FALSE(quarterTurnOfOrientation(orientation, &turn)) << orientation;
    EXPECT_TRUE(quarterTurned(QImage(4, 4, QImage::Format_Grayscale8), turn).isNull()) << "32-bit pixels only";
    EXPECT_TRUE(quarterTurned(QImage(), turn).isNull());
}

} // namespace
