// What a source image hands out: the check value, the form toolkit images take, and the
// records the engine reads.
#include "SourceImageFixture.h"

#include <gtest/gtest.h>

#include <QRgba64>

namespace source_image_records_test {

using namespace sourceimagetest;

namespace {

// A 10 × 3 image whose bytes all differ, so a checksum over too many or too few bytes shows.
QImage countingImage(int w, int h)
{
    // ARGB32 takes four bytes a pixel, so rows have no padding and the bytes run on from row to
    // row: a width of 10 gives 40 bytes a row.
    QImage image(w, h, QImage::Format_ARGB32);
    // Each byte is 7 times its running index plus 3, modulo 256. As 7 is odd, no value repeats
    // within 256 bytes; the largest image made here, 10 by 4, has 160.
    for (int y = 0; y < h; ++y)
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            image.scanLine(y)[i] = static_cast<uchar>(7 * (y * image.bytesPerLine() + i) + 3);
    return image;
}

// The CRC covers w bytes, not w pixels, so topRow must have at least w readable bytes whatever the
// pixel depth.
std::uint16_t expectedCheck(const void* topRow, int w, int h)
{
    // The XOR is done in int, hence the cast back to 16 bits. For 10 by 3 the size contributes 3 ^
    // 10 = 9.
    return static_cast<std::uint16_t>(crc16X25(topRow, static_cast<std::size_t>(w)) ^ h ^ w);
}

} // namespace

TEST(SourceImageCheckValue, ReferenceCrcMatchesTheStandardCheck)
{
    // The length 9 leaves out the string's terminating zero. This pins the reference function that
    // the expected values below are built from.
    EXPECT_EQ(crc16X25("123456789", 9), 0x906E);
}

// The first w bytes of the top row (two and a half pixels of a 10-pixel-wide 8-bit image),
// XOR height XOR width.
TEST(SourceImageCheckValue, CoversTheFirstWidthBytesAndTheSize)
{
    const QImage base = countingImage(10, 3);
    const std::uint16_t check = TsSourceImage(base).imageCheckValue();
    EXPECT_EQ(check, expectedCheck(base.constBits(), 10, 3));

    struct Case {
        const char* what;
        int byteIndex; // in the top row; -1 for none
        QSize size;
        bool changes;
    };
    // With w = 10 the check covers bytes 0 to 9, so index 9 is the last that counts and 10 the
    // first that doesn't. Rows are 40 bytes, so index 50 is byte 10 of the second row. One row
    // more leaves the covered bytes as they were and changes only the size part, from 3 ^ 10 = 9
    // to 4 ^ 10 = 14.
    const Case cases[] = {{"byte w changed", 9, {10, 3}, true},
                          {"byte w + 1 changed", 10, {10, 3}, false},
                          {"a later row changed", 50, {10, 3}, false},
                          {"one row more", -1, {10, 4}, true},
                          {"one column more", -1, {11, 3}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A larger picture is filled by the same formula, so its top row starts with the same
        // bytes as the base and the difference comes from the size and the number of bytes
        // covered.
        QImage picture = c.size == base.size() ? base.copy() : countingImage(c.size.width(), c.size.height());
        if (c.byteIndex >= 0)
            picture.bits()[c.byteIndex] ^= 0x5A;
        const std::uint16_t value = TsSourceImage(picture).imageCheckValue();
        EXPECT_EQ(value, expectedCheck(picture.constBits(), c.size.width(), c.size.height()));
        EXPECT_EQ(value != check, c.changes);
    }
}

TEST(SourceImageCheckValue, SixteenBitImagesUseTheirWideBufferAndInvalidImagesGiveZero)
{
    HostBuffer<quint16> host(5, 2);
    for (std::size_t i = 0; i < host.channels.size(); ++i)
        host.channels[i] = static_cast<quint16>(1000 * i + 17);
    TsSourceImage layer(host.view(), "layer");
    // Width still counts bytes here: five bytes are two and a half 16-bit channels, not five
    // pixels.
    EXPECT_EQ(layer.imageCheckValue(), expectedCheck(host.channels.data(), 5, 2));

    EXPECT_EQ(TsSourceImage(QImage()).imageCheckValue(), 0);
    // Five 8-bit pixels of four channels need 20 bytes a row; 16 are too few, so the image is
    // invalid.
    HostBuffer<quint8> shortRows(5, 2, 16);
    EXPECT_EQ(TsSourceImage(shortRows.view(), "short").imageCheckValue(), 0);
}

// Toolkit images: ARGB32 is shared, RGBA64 formats take the 16-bit road, every other format
// becomes ARGB32 with straight (not premultiplied) colours.
TEST(SourceImageFormats, ToolkitImagesMapAsDecided)
{
    struct Case {
        const char* what;
        QImage::Format format;
        int depthMode;
        int pixelType;
    };
    const Case cases[] = {
        {"ARGB32", QImage::Format_ARGB32, 0, 1},
        {"RGB32", QImage::Format_RGB32, 0, 1},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, 0, 1},
        {"RGB888", QImage::Format_RGB888, 0, 1},
        {"RGBA8888", QImage::Format_RGBA8888, 0, 1},
        {"Grayscale16", QImage::Format_Grayscale16, 0, 1},
        {"RGBA64", QImage::Format_RGBA64, 1, 2},
        {"RGBX64", QImage::Format_RGBX64, 1, 2},
        {"RGBA64 premultiplied", QImage::Format_RGBA64_Premultiplied, 1, 2},
    };
    // Half alpha makes premultiplied colours stand out: red 0x4000 would come out near 0x2000, far
    // outside the tolerance of 2. Red and blue differ, so swapped channels show too.
    const QColor colour = QColor::fromRgba64(0x4000, 0x8000, 0xC000, 0x8000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture(4, 2, c.format);
        picture.fill(colour);
        TsSourceImage image(picture);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.fileName(), "*QImage*");
        EXPECT_EQ(image.depthMode(), c.depthMode);
        EXPECT_EQ(image.pixelType(), c.pixelType);
        EXPECT_EQ(image.displayImage().format(), QImage::Format_ARGB32);
        const SvImageDescriptor d = image.descriptor();
        EXPECT_EQ(d.pixelType, c.pixelType);
        EXPECT_EQ(d.width, 4);
        EXPECT_EQ(d.height, 2);
        if (c.depthMode == 1) {
            EXPECT_EQ(d.data, image.view16().data);
            // Four pixels of four 2-byte channels, with no padding.
            EXPECT_EQ(d.rowBytes, 4 * 8);
            const quint16* p = image.view16().data;
            const bool opaque = !picture.hasAlphaChannel();
            // The wide buffer is ordered blue, green, red, alpha, so index 3 is alpha. A format
            // without alpha must read as fully opaque, not as the fill colour's 0x8000.
            EXPECT_EQ(p[3], opaque ? 65535 : 0x8000);
            // The tolerance allows for rounding when a premultiplied format is turned back to
            // straight colours.
            EXPECT_NEAR(p[2], 0x4000, 2) << "straight red";
            EXPECT_NEAR(p[0], 0xC000, 2) << "straight blue";
        } else {
            EXPECT_EQ(d.data, image.view8().data);
            // The record, the 8-bit view and the display image must all point at one buffer.
            EXPECT_EQ(d.data, image.displayImage().constBits());
            // The last pixel of the 4 by 2 image, so a conversion that stops short of the final
            // row or column shows.
            const QRgb shown = image.displayImage().pixel(3, 1);
            if (picture.hasAlphaChannel()) {
                EXPECT_EQ(qAlpha(shown), 0x80);
                EXPECT_NEAR(qRed(shown), 0x40, 2) << "straight red";
                EXPECT_NEAR(qBlue(shown), 0xC0, 2) << "straight blue";
            } else {
                EXPECT_EQ(qAlpha(shown), 255);
            }
        }
        // Equal addresses mean shared pixels; constBits() is used because bits() would detach the
        // image and make them differ.
        const bool shared = image.displayImage().constBits() == picture.constBits();
        EXPECT_EQ(shared, c.format == QImage::Format_ARGB32);
    }
}

TEST(SourceImageRecords, DescriptorsDescribeThePixelsOrAreZero)
{
    // Three pixels need 12 bytes; the 20-byte stride leaves 8 bytes of padding, which the record
    // has to report as part of the row.
    HostBuffer<quint8> padded(3, 2, 20);
    TsSourceImage eight(padded.view(), "eight");
    const SvImageDescriptor d8 = eight.descriptor();
    EXPECT_EQ(d8.width, 3);
    EXPECT_EQ(d8.height, 2);
    EXPECT_EQ(d8.rowBytes, 20);
    EXPECT_EQ(d8.pixelType, 1);
    EXPECT_EQ(d8.data, padded.channels.data());
    EXPECT_EQ(eight.displayImage().constBits(), padded.channels.data()) << "the display wraps the host's layer";

    HostBuffer<quint16> layer(3, 2);
    // The temporary image is gone after this line, but the record points into the host's buffer,
    // which is still alive for the comparison below.
    const SvImageDescriptor d16 = TsSourceImage(layer.view(), "sixteen").descriptor();
    EXPECT_EQ(d16.pixelType, 3);
    EXPECT_EQ(d16.rowBytes, 24);
    EXPECT_EQ(d16.data, layer.channels.data());

    // Each entry breaks one rule: 8 bytes is less than the 12 that three pixels need, 13 is enough
    // but no multiple of 4, one has no rows, and 11 is less than the 24 a wide row needs.
    HostBuffer<quint8> shortRows(3, 2, 8);
    HostBuffer<quint8> splitPixels(3, 2, 13); // rows not a whole number of pixels
    HostBuffer<quint8> noRows(3, 0);
    HostBuffer<quint16> shortWide(3, 2, 11);
    TsSourceImage refused[] = {TsSourceImage(shortRows.view(), "a"), TsSourceImage(splitPixels.view(), "b"),
                               TsSourceImage(noRows.view(), "c"), TsSourceImage(shortWide.view(), "d"),
                               TsSourceImage(QImage())};
    for (TsSourceImage& image : refused) {
        SCOPED_TRACE(image.fileName().toStdString());
        EXPECT_FALSE(image.valid());
        EXPECT_TRUE(isZero(image.descriptor()));
        EXPECT_TRUE(image.displayImage().isNull());
        EXPECT_FALSE(image.makeWorkspaceImage(1));
    }
}

TEST(SourceImageRecords, ToolkitImageAdaptors)
{
    struct Case {
        QImage::Format format;
        int pixelType; // -1: refused
    };
    // Premultiplied ARGB32 is refused although its pixels have the same size as the accepted
    // 32-bit formats.
    const Case cases[] = {{QImage::Format_Indexed8, 0},         {QImage::Format_RGB32, 1},
                          {QImage::Format_ARGB32, 1},           {QImage::Format_ARGB32_Premultiplied, -1},
                          {QImage::Format_RGB888, -1},          {QImage::Format_Grayscale8, -1},
                          {QImage::Format_RGBA64, -1},          {QImage::Format_Mono, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        QImage image(5, 3, c.format);
        const SvImageDescriptor d = imageDescriptor(image);
        if (c.pixelType < 0) {
            EXPECT_TRUE(isZero(d));
            // The second handle shares the pixels, so a detach inside the writable variant would
            // move image to a new address and fail the comparison.
            const QImage copy = image;
            EXPECT_TRUE(isZero(imageDescriptor(&image)));
            EXPECT_EQ(copy.constBits(), image.constBits()) << "a refused image is not detached";
            continue;
        }
        EXPECT_EQ(d.width, 5);
        EXPECT_EQ(d.height, 3);
        // Qt pads rows to four bytes, so the five-pixel Indexed8 image has rows of 8 bytes: 24 /
        // 3.
        EXPECT_EQ(d.rowBytes, image.sizeInBytes() / 3);
        EXPECT_EQ(d.pixelType, c.pixelType);
        EXPECT_EQ(d.data, image.constBits());
    }
    EXPECT_TRUE(isZero(imageDescriptor(QImage())));
    EXPECT_TRUE(isZero(imageDescriptor(static_cast<QImage*>(nullptr))));

    // The writable variant detaches, so the engine's writes stay in this image.
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0);
    // This handle must exist before the writable call: with a single owner there would be nothing
    // to detach from.
    const QImage other = target;
    const SvImageDescriptor w = imageDescriptor(&target);
    EXPECT_EQ(w.data, target.constBits());
    EXPECT_NE(w.data, other.constBits());
    EXPECT_EQ(imageDescriptor(other).data, other.constBits()) << "the read-only variant shares";
}

TEST(SourceImageRecords, StatusRecordCarriesTheOffset)
{
    QImage mask(6, 4, QImage::Format_Indexed8);
    mask.setOffset(QPoint(12, 7));
    const SvStatusRecord r = statusRecord(mask);
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, 7);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 4);
    // Six one-byte pixels are padded to 8 bytes, so the row length differs from the width.
    EXPECT_EQ(r.rowBytes, mask.bytesPerLine());
    EXPECT_EQ(r.pixelType, 0);
    EXPECT_EQ(r.data, mask.constBits());

    // Same size and offset as the mask, so the format alone causes the refusal, though
    // imageDescriptor accepts ARGB32.
    QImage colour(6, 4, QImage::Format_ARGB32);
    colour.setOffset(QPoint(12, 7));
    EXPECT_TRUE(isZero(statusRecord(colour)));
    EXPECT_TRUE(isZero(statusRecord(QImage())));
}

} // namespace source_image_records_test
