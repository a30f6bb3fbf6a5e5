// Colour PNGs written in bands: they read back exactly through the banded reader, through
// libpng and through the toolkit at both depths and at sizes of one band, several bands and
// a short last band; a file without its band list, or with any byte of its image data, its
// band list or its check value damaged, is refused by the banded reader without harm (and
// the ordinary reader then decides).
#include "io/BandedPng.h"
#include "io/BufferPng.h"
#include "project/ProjectTestSupport.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using projecttest::samePixels;

template <class Channel>
RgbaBuffer<Channel> noisyPixels(int width, int height, unsigned seed)
{
    RgbaBuffer<Channel> buffer;
    buffer.allocate(width, height);
    const RgbaView<Channel> view = buffer.view();
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 4 * width; ++i) // smooth ramps with noise, as photographs are
            view.row(y)[i] = Channel((std::uint32_t(i * 3 + y * 5) * (sizeof(Channel) == 1 ? 1 : 257) + random() % 9) % (sizeof(Channel) == 1 ? 256 : 65536));
    return buffer;
}

// Offsets of the chunks of a PNG: (offset of the length, type).
std::vector<std::pair<qsizetype, QByteArray>> chunksOf(const QByteArray& png)
{
    std::vector<std::pair<qsizetype, QByteArray>> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        chunks.emplace_back(at, png.mid(at + 4, 4));
        at += 12 + qsizetype(length);
    }
    return chunks;
}

template <class Channel>
void roundTrip(int width, int height)
{
    SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << 8 * sizeof(Channel) << " bits");
    RgbaBuffer<Channel> pixels = noisyPixels<Channel>(width, height, unsigned(width * 31 + height));
    const QByteArray png = encodeRgbaPng(pixels.view());
    ASSERT_FALSE(png.isEmpty());
    RgbaBuffer<Channel> banded;
    ASSERT_TRUE(bandedpng::readBandedPng(png, banded));
    EXPECT_TRUE(samePixels(banded.view(), pixels.view()));

    // Without the band list the file is an ordinary PNG that libpng reads alike.
    QByteArray plain = png;
    for (const auto& [at, type] : chunksOf(png))
        if (type == "tsBn")
            plain.remove(at, 12 + qFromBigEndian<quint32>(png.constData() + at));
    RgbaBuffer<Channel> refused;
    EXPECT_FALSE(bandedpng::readBandedPng(plain, refused));
    RgbaBuffer<Channel> ordinary;
    ASSERT_TRUE(decodeRgbaPng(plain, ordinary));
    EXPECT_TRUE(samePixels(ordinary.view(), pixels.view()));
    if constexpr (sizeof(Channel) == 1) {
        const QImage toolkit = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        const RgbaView8 view{toolkit.width(), toolkit.height(), const_cast<uchar*>(toolkit.constBits()),
                             toolkit.bytesPerLine()};
        EXPECT_TRUE(samePixels(view, pixels.view())) << "the toolkit's reader";
        QImage image;
        ASSERT_TRUE(bandedpng::readBandedPng(png, &image));
        EXPECT_EQ(image, toolkit);
    }
}

TEST(BandedPng, ReadsBackExactlyThroughEveryReader)
{
    for (const QSize size : {QSize(1, 1), QSize(37, bandedpng::kBandRows), QSize(19, 2 * bandedpng::kBandRows + 3)}) {
        roundTrip<std::uint8_t>(size.width(), size.height());
        roundTrip<std::uint16_t>(size.width(), size.height());
    }
}

TEST(BandedPng, AnyDamagedByteIsRefusedWithoutHarm)
{
    RgbaBuffer16 pixels = noisyPixels<std::uint16_t>(23, 2 * bandedpng::kBandRows + 5, 7);
    const QByteArray png = encodeRgbaPng(pixels.view());
    ASSERT_FALSE(png.isEmpty());
    RgbaBuffer16 out;
    for (qsizetype at = 8; at < png.size(); at += 1 + at / 97) { // every chunk, header to end
        QByteArray damaged = png;
        damaged[at] = char(damaged[at] ^ 0x5a);
        EXPECT_FALSE(bandedpng::readBandedPng(damaged, out)) << "byte " << at;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(bandedpng::readBandedPng(png.left(png.size() - 13), out)) << "no end chunk";
    RgbaBuffer8 eight;
    EXPECT_FALSE(bandedpng::readBandedPng(png, eight)) << "another depth";
}

} // namespace
