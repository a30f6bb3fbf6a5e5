// The colour distribution's bins and drawings over small made-up images, and the highlight
// threads against a plain per-pixel oracle over the photographs.

#include "colour/ColourDistribution.h"
#include "model/HighlightThread.h"

#include "support/Photos.h"

#include <colourSpace/Channel.h>
#include <colourSpace/RgbToHsl.h>

#include <QCoreApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace colour_test {

using namespace Dv::colour;

namespace {

// A photograph-like image: smooth colour ramps with noise, every pixel opaque.
QImage photograph(int w, int h, quint32 seed = 7)
{
    // Red rises with x and green with y, each with noise of 0 to 39, wrapping at 256: 239 + 39
    // becomes 22. C++ leaves open which argument draws its random number first, so tests compare
    // images made here but must not expect particular pixel values.
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255 / w + int(rng.bounded(40))) % 256,
                                      (y * 255 / h + int(rng.bounded(40))) % 256, int(rng.bounded(256))));
    return image;
}

// A photograph as ARGB32; the sanitizer and Debug builds take a centre cut of it.
QImage photoImage(tessaro::testsupport::PhotoSize size, int slowWidth, int slowHeight)
{
    using namespace tessaro::testsupport;
    // The two sizes given count in slow builds alone; elsewhere the standard photograph comes
    // whole. A photograph that cannot be loaded gives a null image, which callers must check
    // before use.
    const std::optional<Photo> photo = kSlowBuild ? loadPhoto(size == PhotoSize::Small ? "ColorfulCups" : "EveningGlow",
                                                               slowWidth, slowHeight)
                                                  : loadStandardPhoto(size);
    if (!photo)
        return {};
    QImage image(photo->width, photo->height, QImage::Format_ARGB32);
    for (int y = 0; y < photo->height; ++y) {
        // Rows are found through rowBytes, which need not equal width * 4. The source bytes run
        // red, green, blue, alpha and are repacked into QRgb values.
        const std::uint8_t* p = photo->data() + y * photo->rowBytes();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < photo->width; ++x, p += 4)
            out[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
    return image;
}

QImage statuses(int w, int h, quint32 seed = 3)
{
    QImage image(w, h, QImage::Format_Indexed8);
    QRandomGenerator rng(seed);
    // Zero belongs to no class, and 16 lies outside a mask of 15, so a random image also holds
    // pixels that such a mask must leave out.
    static const uchar kValues[] = {0, 1, 2, 4, 8, 16};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = kValues[rng.bounded(6)];
    return image;
}

QImage filledStatus(int w, int h, uchar value)
{
    QImage image(w, h, QImage::Format_Indexed8);
    image.fill(value);
    return image;
}

// Uses the engine's own conversions, so a comparison with it tests how the threads select and
// write, not whether hue, lightness or saturation are computed correctly. Any channel not listed
// is read as blue.
std::uint8_t oracleValue(int channel, QRgb c)
{
    switch (channel) {
    case hue: return rgbToHue(c);
    case lightness: return rgbToLightness(c);
    case saturation: return rgbToSaturation(c);
    case red: return std::uint8_t(qRed(c));
    case green: return std::uint8_t(qGreen(c));
    default: return std::uint8_t(qBlue(c));
    }
}

// The starting bit makes writes visible: over ones, a pixel still at 1 where 0 was due has not
// been touched.
QImage monoFilled(QSize size, int bit)
{
    QImage image(size, QImage::Format_Mono);
    image.fill(bit);
    return image;
}

// ---- distribution ----

TEST(ColourDistribution, NothingToCountGivesNoBins)
{
    const QImage pixels = photograph(8, 8);
    const QImage status = filledStatus(8, 8, 1);
    // The two channels must differ and come from the same group, either hue, lightness and
    // saturation or red, green and blue. A pixel counts when its status shares a bit with the
    // mask, so a mask of 0 or a status of 0 counts nothing.
    struct Case {
        const char* name;
        ColourSource source;
        int h, v;
        std::uint8_t statuses;
    } cases[] = {
        {"no image", {QImage(), status, {}}, hue, lightness, 15},
        {"no status image", {pixels, QImage(), {}}, hue, lightness, 15},
        {"mixed pair", {pixels, status, {}}, red, hue, 15},
        {"same channel twice", {pixels, status, {}}, green, green, 15},
        {"statuses mask 0", {pixels, status, {}}, hue, lightness, 0},
        {"statuses 0 only", {pixels, filledStatus(8, 8, 0), {}}, red, green, 15},
    };
    for (const Case& c : cases) {
        // A fresh distribution per row, set up before build, which does the counting; bins from an
        // earlier row could otherwise hide a failure.
        ColourDistribution d;
        d.setChannels(c.h, c.v);
        d.setStatusesMask(c.statuses);
        d.build(c.source);
        EXPECT_TRUE(d.bins().empty()) << c.name;
        EXPECT_EQ(d.maxColumnCount(), 0u) << c.name;
    }
}

TEST(ColourDistribution, GreyPixelFallsInHueZero)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.setPixel(0, 0, qRgb(200, 200, 200));
    ColourDistribution d;
    d.build({pixel, filledStatus(1, 1, 2), {}});
    ASSERT_EQ(d.bins().size(), 1u);
    const auto& bin = *d.bins().begin();
    // With 5 bits a key is the channel value shifted right by 3, so lightness 200 gives 25. The
    // entry at index 1 of a bin's value is its pixel count.
    EXPECT_EQ(bin.first, ColourDistribution::Key(0, 200 >> 3));
    EXPECT_EQ(bin.second[1], 1u);
    // The colour comes from the pixels in the bin, not from its key: expanding 25 back to 8 bits
    // would give 206, not 200.
    EXPECT_EQ(d.binColour(bin), qRgb(200, 200, 200));
}

TEST(ColourDistribution, RgbBinColourAtEightBitsIsItsKeys)
{
    const QImage pixels = photograph(16, 16);
    ColourDistribution d;
    d.setChannels(blue, red);
    d.setColourBits(8);
    d.build({pixels, filledStatus(16, 16, 1), {}});
    ASSERT_FALSE(d.bins().empty());
    std::uint64_t total = 0;
    for (const auto& bin : d.bins()) {
        const QRgb c = d.binColour(bin);
        // At 8 bits a bin holds a single blue and a single red value, so its mean must equal the
        // key in both. Green may vary within the bin and is not checked.
        EXPECT_EQ(qBlue(c), bin.first.first);
        EXPECT_EQ(qRed(c), bin.first.second);
        EXPECT_EQ(qAlpha(c), 255);
        total += bin.second[1];
    }
    EXPECT_EQ(total, 256u);
}

TEST(ColourDistribution, CountsFollowStatusesAndFormat)
{
    // Premultiplied and 16-bit workspaces read the same colours as straight 32-bit ones.
    const QImage pixels = photograph(20, 12);
    const QImage status = statuses(20, 12);
    ColourDistribution plain;
    plain.setChannels(hue, saturation);
    plain.setStatusesMask(2 | 4);
    plain.build({pixels, status, {}});
    std::uint64_t expected = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            expected += (status.scanLine(y)[x] & 6) != 0;
    std::uint64_t total = 0;
    for (const auto& bin : plain.bins())
        total += bin.second[1];
    EXPECT_EQ(total, expected);
    // The pixels are opaque, so premultiplying changes nothing, and 8-bit values survive the trip
    // through 16 bits. The bins can therefore be compared whole, not just by their counts.
    for (QImage::Format f : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA64}) {
        ColourDistribution other;
        other.setChannels(hue, saturation);
        other.setStatusesMask(2 | 4);
        other.build({pixels.convertToFormat(f), status, {}});
        EXPECT_EQ(other.bins(), plain.bins()) << f;
    }
}

TEST(ColourDistribution, ActivePatchCountsOnlyItsPixels)
{
    QImage pixels(6, 6, QImage::Format_RGB32);
    pixels.fill(qRgb(10, 20, 30));
    pixels.setPixel(3, 2, qRgb(250, 0, 0));
    // The shape covers (2, 2)..(4, 3); white is outside, (2, 2) is white.
    QImage mask(3, 2, QImage::Format_RGB32);
    mask.fill(Qt::black);
    mask.setPixel(0, 0, qRgb(255, 255, 255));
    // The offset places the mask on the image: mask pixel (1, 0) is image pixel (3, 2), the red
    // one.
    mask.setOffset(QPoint(2, 2));
    ColourDistribution d;
    d.setChannels(red, green);
    d.setColourBits(8);
    d.build({pixels, filledStatus(6, 6, 1), mask});
    std::uint64_t total = 0;
    for (const auto& bin : d.bins())
        total += bin.second[1];
    // 3 x 2 mask pixels less the white one leave 5, of which one is red and four have the fill
    // colour. At 8 bits the keys are the channel values themselves.
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(d.bins().at({250, 0})[1], 1u);
    EXPECT_EQ(d.bins().at({10, 20})[1], 4u);
}

TEST(ColourDistribution, HugeBinKeepsItsMeanColour)
{
    // A white background of a 17 MP photograph in one bin: its sums pass 32 bits.
    QImage pixels(4200, 4020, QImage::Format_RGB32);
    // 4200 * 4020 * 255 is 4,305,420,000, just above the 4,294,967,295 that 32 bits can hold. A
    // sum that wrapped would turn the mean nearly black.
    pixels.fill(qRgb(255, 255, 255));
    ColourDistribution d;
    d.build({pixels, filledStatus(4200, 4020, 1), {}});
    ASSERT_EQ(d.bins().size(), 1u);
    EXPECT_EQ(d.bins().begin()->second[1], 4200u * 4020u);
    EXPECT_EQ(d.binColour(*d.bins().begin()), qRgb(255, 255, 255));
}

TEST(ColourDistribution, ExpandBinValueRepeatsTheBits)
{
    // The index has 8 - shift bits, moved to the top and repeated downwards to fill the byte: 5 at
    // shift 5 is 101 and becomes 10110110, 0xB6. So 0 stays 0 and the highest index gives 255.
    struct Case {
        unsigned index;
        int shift;
        int expected;
    } cases[] = {
        {0xAB, 0, 0xAB}, {0x7F, 1, 0xFF}, {0x40, 1, 0x81}, {0x21, 2, 0x86}, {31, 3, 255},
        {0x10, 3, 0x84}, {0xA, 4, 0xAA}, {5, 5, 0xB6}, {2, 6, 0xAA}, {1, 7, 0xFF}, {0, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourDistribution::expandBinValue(c.index, c.shift), c.expected) << c.shift;
}

TEST(ColourDistribution, TallestColumnReachesTheTop)
{
    QImage pixels(4, 1, QImage::Format_RGB32);
    pixels.setPixel(0, 0, qRgb(0, 0, 0));
    pixels.setPixel(1, 0, qRgb(0, 255, 0));
    pixels.setPixel(2, 0, qRgb(0, 255, 0));
    pixels.setPixel(3, 0, qRgb(255, 0, 0));
    ColourDistribution d;
    d.setChannels(red, green);
    d.setColourBits(1); // two columns of 128 pixels
    d.build({pixels, filledStatus(4, 1, 1), {}});
    // Black and the two green pixels all have red 0 and share the left column, 3 in all; the red
    // pixel stands alone on the right.
    EXPECT_EQ(d.maxColumnCount(), 3u);
    // The canvas starts with undefined contents, so the white pixels expected below also prove
    // that render paints the background.
    QImage canvas(256, 256, QImage::Format_ARGB32);
    {
        QPainter p(&canvas);
        d.render(p, ColourDistribution::Histogram, Qt::white);
    }
    EXPECT_NE(canvas.pixel(64, 0), qRgb(255, 255, 255));    // the tall column
    // sqrt(1/3): up to y = 108, less half the pen width of the square cap.
    EXPECT_EQ(canvas.pixel(192, 20), qRgb(255, 255, 255));
    EXPECT_NE(canvas.pixel(192, 200), qRgb(255, 255, 255));
    // Plane mode: high vertical values at the top.
    {
        QPainter p(&canvas);
        d.render(p, ColourDistribution::Plane, Qt::white);
    }
    // Key (0, 1) is low red and high green, the two green pixels, drawn top left. The top right
    // cell would be (1, 1), which has no pixels and stays background.
    EXPECT_EQ(canvas.pixel(10, 10), d.binColour(*d.bins().find({0, 1})));
    EXPECT_EQ(canvas.pixel(200, 10), qRgb(255, 255, 255));
}

// ---- highlight threads ----

// The small photograph with statuses of every class and some beyond, three of them viewed.
struct Fixture {
    // Declared before status, which takes its size from it. Without the photograph both images are
    // null, so each test checks pixels first.
    QImage pixels = photoImage(tessaro::testsupport::PhotoSize::Small, 240, 160);
    QImage status = statuses(pixels.width(), pixels.height());
    std::uint8_t viewed = 1 | 2 | 8;

    bool counted(int x, int y) const { return (status.scanLine(y)[x] & viewed) != 0; }
};

TEST(HighlightThreads, OneDimensionalEqualsOracle)
{
    Fixture f;
    TESSARO_REQUIRE_PHOTO(!f.pixels.isNull());
    QRandomGenerator rng(11);
    // The channel numbers run without a gap from hue to blue, with the RGB ones from red on; the
    // pair test below relies on this order too.
    for (int channel = hue; channel <= blue; ++channel) {
        Set1DThread t;
        t.channel = channel;
        for (bool& b : t.selection)
            b = rng.bounded(2);
        // The channel and the selection are set before the run starts, and the result is read
        // after join. completed() tells a run that went through from one that was stopped.
        t.startOver(monoFilled(f.pixels.size(), 0), f.pixels, f.status, {}, f.pixels.rect(), f.viewed);
        t.join();
        ASSERT_TRUE(t.completed());
        for (int y = 0; y < f.pixels.height(); ++y)
            for (int x = 0; x < f.pixels.width(); ++x) {
                const bool want = f.counted(x, y) && t.selection[oracleValue(channel, f.pixels.pixel(x, y))];
                ASSERT_EQ(t.resultImage.pixelIndex(x, y), int(want)) << channel << " " << x << "," << y;
            }
    }
}

TEST(HighlightThreads, TwoDimensionalEqualsOracleForEveryPair)
{
    Fixture f;
    TESSARO_REQUIRE_PHOTO(!f.pixels.isNull());
    QRandomGenerator rng(5);
    const QImage ones = monoFilled(f.pixels.size(), 1);
    int pairs = 0;
    for (int h = hue; h <= blue; ++h)
        for (int v = hue; v <= blue; ++v) {
            Set2DThread t;
            t.horizontalChannel = h;
            t.verticalChannel = v;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    t.selection.setPixel(x, y, rng.bounded(2));
            t.startOver(ones, f.pixels, f.status, {}, f.pixels.rect(), f.viewed);
            t.join();
            // A valid pair has two different channels of one group: 3 * 2 ordered pairs in each of
            // two groups make the 12 expected at the end. The others must leave the starting ones
            // untouched.
            const bool valid = h != v && (h < red) == (v < red);
            pairs += valid;
            if (!valid) {
                EXPECT_EQ(t.resultImage, ones) << h << "/" << v << " writes nothing";
                continue;
            }
            for (int y = 0; y < f.pixels.height(); ++y)
                for (int x = 0; x < f.pixels.width(); ++x) {
                    const QRgb c = f.pixels.pixel(x, y);
                    const bool want = f.counted(x, y) && t.selection.pixelIndex(oracleValue(h, c), oracleValue(v, c));
                    ASSERT_EQ(t.resultImage.pixelIndex(x, y), int(want)) << h << "/" << v << " " << x << "," << y;
                }
        }
    EXPECT_EQ(pairs, 12);
}

TEST(HighlightThreads, RectangleAndMaskLimitTheWrites)
{
    const QImage pixels = photograph(37, 23);
    const std::uint8_t viewed = 1 | 2 | 8;
    Set1DThread t;
    t.channel = red;
    t.selection.fill(true);
    // Status 4 is not among the viewed 1, 2 and 8, so a pixel the thread handles becomes 0
    // although the whole selection is set. Starting from ones, the zeros map exactly what was
    // written.
    const QImage ones = monoFilled(pixels.size(), 1);
    // The empty rectangle writes nothing; a statusless run would clear every viewed pixel.
    t.startOver(ones, pixels, filledStatus(37, 23, 4), {}, QRect(0, 0, 0, 0), viewed);
    t.join();
    EXPECT_EQ(t.resultImage, ones);
    // A rectangle beyond the image is clipped; unviewed statuses give 0.
    t.startOver(ones, pixels, filledStatus(37, 23, 4), {}, QRect(30, 20, 100, 100), viewed);
    t.join();
    // The rectangle from (30, 20) is cut to columns 30-36 and rows 20-22 of the 37 x 23 image.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(t.resultImage.pixelIndex(x, y), int(x < 30 || y < 20)) << x << "," << y;
    // Mask index 0 outside (its first pixel included): left untouched.
    QImage mask(4, 3, QImage::Format_Indexed8);
    mask.fill(1);
    mask.scanLine(0)[0] = 0;
    mask.setOffset(QPoint(5, 6));
    t.startOver(ones, pixels, filledStatus(37, 23, 4), mask, QRect(5, 6, 4, 3), viewed);
    t.join();
    // The thread has let go of the mask by the end of the run.
    EXPECT_TRUE(t.maskImage.isNull());
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const bool written = x >= 5 && x < 9 && y >= 6 && y < 9 && !(x == 5 && y == 6);
            ASSERT_EQ(t.resultImage.pixelIndex(x, y), int(!written)) << x << "," << y;
        }
}

TEST(HighlightThreads, StopMidRunThenExactRerun)
{
    const QImage pixels = photoImage(tessaro::testsupport::PhotoSize::Medium, 1280, 800);
    TESSARO_REQUIRE_PHOTO(!pixels.isNull());
    const QImage status = filledStatus(pixels.width(), pixels.height(), 1);
    Set2DThread t;
    t.horizontalChannel = hue;
    t.verticalChannel = saturation;
    // Even rows of the selection are set across all hues, so the expected bit depends on whether
    // the saturation is even.
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 256; ++x)
            t.selection.setPixel(x, y, 1);
    t.startOver(monoFilled(pixels.size(), 0), pixels, status, {}, pixels.rect(), 1);
    // stop() returns with the thread ended. The image must be large enough that the run cannot
    // finish before the stop, or completed() would be true.
    t.stop();
    EXPECT_TRUE(t.isFinished());
    EXPECT_FALSE(t.completed());
    t.startOver(monoFilled(pixels.size(), 0), pixels, status, {}, pixels.rect(), 1);
    t.join();
    ASSERT_TRUE(t.completed());
    for (int y = 0; y < pixels.height(); y += 7)
        for (int x = 0; x < pixels.width(); x += 3) {
            const QRgb c = pixels.pixel(x, y);
            ASSERT_EQ(t.resultImage.pixelIndex(x, y), int(rgbToSaturation(c) % 2 == 0)) << x << "," << y;
        }
}

// The owner tells a stopped run's late end-of-run signal from the current run's by its
// number: the stopped one's arrives after the next run has begun, and joining on it then
// would wait for that whole run.
TEST(HighlightThreads, EachRunEndsWithItsOwnNumber)
{
    const QImage pixels = photograph(37, 23);
    Set1DThread t;
    t.channel = red;
    t.selection.fill(true);
    std::vector<quint64> ended;
    QObject receiver;   // on this thread, so the signals queue until events are processed
    QObject::connect(&t, &HighlightThread::runEnded, &receiver, [&](quint64 n) { ended.push_back(n); });
    t.startOver(monoFilled(pixels.size(), 0), pixels, filledStatus(37, 23, 1), {}, pixels.rect(), 1);
    // A run has its number as soon as startOver returns. The second startOver may find the first
    // run still busy, and its end must be reported all the same.
    const quint64 first = t.currentRun();
    t.startOver(monoFilled(pixels.size(), 0), pixels, filledStatus(37, 23, 1), {}, pixels.rect(), 1);
    t.join();
    EXPECT_EQ(t.currentRun(), first + 1);
    // join does not process events, so both queued signals wait until here and arrive in the order
    // of the runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, (std::vector<quint64>{first, first + 1}));
}

TEST(HighlightThreads, MetaObjectNames)
{
    // A class without its own Q_OBJECT would report its base's name here.
    EXPECT_STREQ(Set1DThread().metaObject()->className(), "Set1DThread");
    EXPECT_STREQ(Set2DThread().metaObject()->className(), "Set2DThread");
    EXPECT_STREQ(Set1DThread().metaObject()->superClass()->className(), "HighlightThread");
}

} // namespace

} // namespace colour_test
