// Display conversion, widening, workspace reduction and the copies of a source image.
#include "SourceImageFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRgba64>

#include <cstring>

namespace source_image_pixels_test {

using namespace sourceimagetest;

namespace {

QImage solidImage(int w, int h, QRgb colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// A 0..65535 image as the toolkit gives it: red, green, blue, alpha in 16 bits.
QImage rgba64Image(int w, int h, quint16 r, quint16 g, quint16 b, quint16 a)
{
    QImage image(w, h, QImage::Format_RGBA64);
    for (int y = 0; y < h; ++y) {
        // A pixel takes eight bytes here, so the line is addressed as whole QRgba64 values.
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = QRgba64::fromRgba64(r, g, b, a);
    }
    return image;
}

} // namespace

// 16-bit channels show as (v + 128) / 257 in 0..65535 and (v × 255) >> 15 in 0..32768: the
// same break between 128 and 129 in both ranges, and each range's maximum shows as 255.
TEST(SourceImageDisplay, SixteenBitChannelsShowAsEightBit)
{
    struct Case {
        int pixelType;
        quint16 value;
        int shown;
    };
    // For type 2, 128 gives 256 / 257 = 0 and 129 gives 257 / 257 = 1. For type 3, 128 × 255 =
    // 32640 stays below 32768 and gives 0, while 129 × 255 = 32895 gives 1.
    const Case cases[] = {{2, 0, 0}, {2, 128, 0}, {2, 129, 1}, {2, 65535, 255},
                          {3, 0, 0}, {3, 128, 0}, {3, 129, 1}, {3, 32768, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.pixelType << ", value " << c.value);
        // Opaque is the top of the range in use, so both types must show an alpha of 255.
        const quint16 alpha = c.pixelType == 2 ? 65535 : 32768;
        HostBuffer<quint16> host(3, 2);
        host.fill(c.value, c.value, c.value, alpha);
        const bool full = c.pixelType == 2;
        // The two ranges arrive by different routes: 0..65535 as a toolkit image, 0..32768 as a
        // host buffer. The buffer is declared first and so outlives the image that was given a
        // view of it.
        TsSourceImage image = full ? TsSourceImage(rgba64Image(3, 2, c.value, c.value, c.value, alpha))
                                   : TsSourceImage(host.view(), "layer");
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.depthMode(), TsSourceImage::Buffer16Pixels);
        EXPECT_EQ(image.pixelType(), c.pixelType);
        const QImage& display = image.displayImage();
        ASSERT_EQ(display.format(), QImage::Format_ARGB32);
        // This is the last pixel of the last row, so the conversion has to reach the end of the
        // image.
        EXPECT_EQ(display.pixel(2, 1), qRgba(c.shown, c.shown, c.shown, 255));
        EXPECT_EQ(display.constBits(), image.view8().data) << "the display wraps the 8-bit copy";
        EXPECT_FALSE(image.displayPixmap().isNull());
    }
}

TEST(SourceImageDisplay, ToolkitSixteenBitImageKeepsItsChannelsInBlueGreenRedAlphaOrder)
{
    // Multiples of 257 come back exactly: (2570 + 128) / 257 gives 10. Three different values
    // reveal swapped channels.
    TsSourceImage image(rgba64Image(2, 2, 257 * 10, 257 * 20, 257 * 30, 65535));
    // Four channels make a pixel, so this is the second pixel of the second row.
    const quint16* p = image.view16().row(1) + 4;
    EXPECT_EQ(p[0], 257 * 30);
    EXPECT_EQ(p[1], 257 * 20);
    EXPECT_EQ(p[2], 257 * 10);
    EXPECT_EQ(p[3], 65535);
    EXPECT_EQ(image.displayImage().pixel(1, 1), qRgba(10, 20, 30, 255));
}

// The full-range copy of a host layer widens every channel by (v × 65535) >> 15.
TEST(SourceImageCopies, FullRangeCopyWidensAHostLayer)
{
    // A row has 20 channels but only 16 hold pixels. Code that ignored the stride would drift by
    // one pixel per row.
    HostBuffer<quint16> host(4, 3, 20); // padded rows
    host.fill(16384, 0, 1, 32768);
    // One different value in the last pixel shows whether rows after the first are found
    // correctly.
    host.pixel(3, 2)[0] = 32768;
    TsSourceImage layer(host.view(), "Layer 1");
    // A full copy taken beforehand, padding included, to prove that widening writes nothing back.
    const std::vector<quint16> before = host.channels;

    TsSourceImage wide(TsSourceImage::FullRangeCopy{}, layer);
    ASSERT_TRUE(wide.valid());
    EXPECT_EQ(wide.fileName(), "Layer 1");
    EXPECT_EQ(wide.depthMode(), TsSourceImage::Buffer16Pixels);
    EXPECT_EQ(wide.pixelType(), 2);
    // Widening fills only the 16-bit channels and leaves the 8-bit display for later. By the time
    // the descriptor has been taken below, it is up to date.
    EXPECT_TRUE(wide.displayStale());
    const quint16* p = wide.view16().row(0);
    // 16384 × 65535 >> 15 is 32767.5 cut to 32767, while 32768 gives exactly 65535.
    EXPECT_EQ(p[0], 32767);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 1); // (1 × 65535) >> 15
    EXPECT_EQ(p[3], 65535);
    EXPECT_EQ(wide.view16().row(2)[4 * 3], 65535);
    EXPECT_NE(static_cast<void*>(wide.view16().data), static_cast<void*>(host.channels.data()));
    EXPECT_EQ(host.channels, before) << "the host's layer is only read";
    const SvImageDescriptor d = wide.descriptor();
    EXPECT_EQ(d.pixelType, 2);
    // Four pixels of eight bytes make 32; the copy drops the padding of the host's 40-byte rows.
    EXPECT_EQ(d.rowBytes, 4 * 8);
    EXPECT_FALSE(wide.displayStale());
    // Blue 32767 shows as (32767 + 128) / 257 = 127, one short of 128 because the division rounds
    // down.
    EXPECT_EQ(wide.displayImage().pixel(0, 0), qRgba(0, 0, 127, 255));
}

TEST(SourceImageCopies, FullRangeCopyOfFullRangeImageCopiesAndOfEightBitImageIsEmpty)
{
    TsSourceImage full(rgba64Image(3, 3, 100, 40000, 65535, 65535));
    TsSourceImage copy(TsSourceImage::FullRangeCopy{}, full);
    ASSERT_TRUE(copy.valid());
    // One comparison over all 72 bytes works because three pixels of eight bytes leave no gap
    // between rows.
    EXPECT_EQ(std::memcmp(copy.view16().data, full.view16().data, 3 * 3 * 8), 0);
    // A copy within the same range brings its display along, unlike a widened one, which starts
    // stale.
    EXPECT_FALSE(copy.displayStale());

    TsSourceImage eight(solidImage(3, 3, qRgba(1, 2, 3, 255)));
    TsSourceImage none(TsSourceImage::FullRangeCopy{}, eight);
    // An 8-bit image has no 16-bit channels to copy. The result is an invalid image with an
    // all-zero descriptor, so callers have to check valid().
    EXPECT_FALSE(none.valid());
    EXPECT_TRUE(isZero(none.descriptor()));
}

// Out-of-range channels of a 0..32768 layer saturate instead of wrapping round.
TEST(SourceImageCopies, ChannelsAbove32768SaturateInDisplayAndWidening)
{
    HostBuffer<quint16> host(1, 1);
    // 40000 × 255 >> 15 would be 311, which wraps to 55 in a byte and shows a bright channel as
    // dark. The limit has to apply before the value is narrowed.
    host.fill(65535, 32769, 40000, 32768);
    TsSourceImage layer(host.view(), "bad layer");
    EXPECT_EQ(layer.displayImage().pixel(0, 0), qRgba(255, 255, 255, 255));
    TsSourceImage wide(TsSourceImage::FullRangeCopy{}, layer);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wide.view16().data[i], 65535) << "channel " << i;
}

// The workspace image is the display reduced by ceil(size / divisor); at divisor 1 it is
// the display image itself.
TEST(SourceImageWorkspace, ReducedSizesAndSharingAtDivisorOne)
{
    const QRgb colour = qRgba(10, 200, 30, 255);
    TsSourceImage image(solidImage(1001, 601, colour));
    struct Case {
        int divisor, width, height;
    };
    // One image is reduced four times in a row, so each call must replace the previous workspace
    // image. Rounding up matters at each step: 1001 / 8 = 125.1 gives 126.
    for (const Case& c : {Case{1, 1001, 601}, Case{2, 501, 301}, Case{4, 251, 151}, Case{8, 126, 76}}) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor);
        ASSERT_TRUE(image.makeWorkspaceImage(c.divisor));
        // Fetched anew for each divisor, because the previous reduction has been replaced.
        const QImage& ws = image.workspaceImage();
        EXPECT_EQ(ws.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.workspacePixmap().size(), QSize(c.width, c.height));
        // The view must describe the very bytes of the workspace image, with the row length QImage
        // uses.
        EXPECT_EQ(image.workspaceView().data, ws.constBits());
        EXPECT_EQ(image.workspaceView().rowBytes, ws.bytesPerLine());
        EXPECT_EQ(ws.pixel(0, 0), colour);
        // The last column and row come from partly filled blocks. The plain colour must survive
        // there, without being mixed with anything beyond the image.
        EXPECT_EQ(ws.pixel(c.width - 1, c.height - 1), colour);
        // At divisor 1 no second copy is made, so whatever writes into the workspace bytes also
        // changes the display.
        const bool shared = ws.constBits() == image.displayImage().constBits();
        EXPECT_EQ(shared, c.divisor == 1);
    }
}

TEST(SourceImageWorkspace, RefusedReductionsLeaveNoWorkspaceImage)
{
    // Each case names the refusal and the text that must be logged. The first two are turned down
    // by SvScaleImage itself; the others fail with a message about the divisor or the absent
    // display image.
    struct Case {
        const char* what;
        QImage picture;
        int divisor;
        const char* logged;
    };
    const Case cases[] = {
        {"3 x 3 at divisor 4", solidImage(3, 3, qRgb(1, 2, 3)), 4, "SvScaleImage returned 4"},
        {"9 x 9 at divisor 8 (factor 5)", solidImage(9, 9, qRgb(1, 2, 3)), 8, "SvScaleImage returned 1"},
        {"divisor 3", solidImage(30, 30, qRgb(1, 2, 3)), 3, "divisor 3"},
        {"divisor 0", solidImage(30, 30, qRgb(1, 2, 3)), 0, "divisor 0"},
        {"no pixels", QImage(), 2, "no display image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TsSourceImage image(c.picture);
        // A good workspace image is made first, so the refused call has something to clear. The
        // picture without pixels cannot make one and skips this.
        if (image.valid()) {
            ASSERT_TRUE(image.makeWorkspaceImage(1));
        }
        // Capture starts after the successful reduction, so only lines from the refused call are
        // searched.
        LogCapture log;
        EXPECT_FALSE(image.makeWorkspaceImage(c.divisor));
        // A failed call must not leave the earlier result behind, or callers would go on with a
        // picture of the wrong scale.
        EXPECT_TRUE(image.workspaceImage().isNull());
        EXPECT_TRUE(image.workspacePixmap().isNull());
        EXPECT_EQ(image.workspaceView().data, nullptr);
        EXPECT_FALSE(log.linesWith(c.logged).isEmpty()) << log.lines().join("\n").toStdString();
    }
}

// One line for an image that arrives; none for the copies the document makes of it (an open
// makes the working copy, a revert copies the pixels back, an export widens a 16-bit image).
TEST(SourceImageInit, LogsNameAndDisplaySizeOncePerImage)
{
    // Started before the first image exists. The whole list is compared at the end, so one extra
    // line from a copy would fail as well.
    LogCapture log;
    HostBuffer<quint8> host(7, 5);
    TsSourceImage image(host.view(), "Layer 0");
    TsSourceImage working(TsSourceImage::WorkingCopy{}, image);
    ASSERT_TRUE(working.valid());
    EXPECT_TRUE(working.copyPixelsFrom(image));
    HostBuffer<quint16> host16(3, 2);
    TsSourceImage wide(host16.view(), "Layer 1");
    const TsSourceImage full(TsSourceImage::FullRangeCopy{}, wide);
    ASSERT_TRUE(full.valid());
    EXPECT_EQ(log.lines(), (QStringList{"TsSourceImage::init Layer 0, (width, height) = (7, 5)",
                                        "TsSourceImage::init Layer 1, (width, height) = (3, 2)"}));
}

// A working copy has its own storage in every depth mode and the other's pixels.
TEST(SourceImageCopies, WorkingCopyOwnsItsPixels)
{
    // Rows of 24 channels for 20 in use, so the working copy may well have another row length than
    // its source.
    HostBuffer<quint8> host8(5, 4, 24);
    host8.fill(1, 2, 3, 255);
    HostBuffer<quint16> host16(5, 4);
    host16.fill(100, 200, 300, 32768);
    QImage picture = solidImage(5, 4, qRgba(9, 8, 7, 255));
    // One source for each depth mode: a toolkit image, an 8-bit buffer and a 16-bit buffer.
    TsSourceImage sources[] = {TsSourceImage(picture), TsSourceImage(host8.view(), "eight"),
                               TsSourceImage(host16.view(), "sixteen")};
    for (TsSourceImage& source : sources) {
        SCOPED_TRACE(testing::Message() << "depth mode " << source.depthMode());
        TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
        ASSERT_TRUE(working.valid());
        EXPECT_EQ(working.fileName(), source.fileName());
        EXPECT_EQ(working.depthMode(), source.depthMode());
        EXPECT_EQ(working.pixelType(), source.pixelType());
        EXPECT_FALSE(working.displayStale());
        // The workspace pixmap is not taken over; a working copy needs its own makeWorkspaceImage
        // call.
        EXPECT_TRUE(working.workspacePixmap().isNull());
        const SvImageDescriptor from = source.descriptor();
        const SvImageDescriptor to = working.descriptor();
        // Fatal on purpose: with shared memory, the memset below would wipe the source too.
        ASSERT_NE(to.data, from.data);
        EXPECT_EQ(to.width, from.width);
        EXPECT_EQ(to.height, from.height);
        EXPECT_EQ(to.pixelType, from.pixelType);
        // Pixel type 1 takes four bytes per pixel and the 16-bit types take eight. Only this used
        // part of a row is compared, each side stepping by its own rowBytes.
        const int rowBytes = from.pixelType == 1 ? 5 * 4 : 5 * 8;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(std::memcmp(static_cast<char*>(to.data) + y * to.rowBytes,
                                  static_cast<char*>(from.data) + y * from.rowBytes, rowBytes), 0);
        EXPECT_EQ(working.displayImage().pixel(4, 3), source.displayImage().pixel(4, 3));
        // What the engine writes into the working copy stays there.
        std::memset(to.data, 0, rowBytes);
        // Only the first row was zeroed, and no source is all zero there, so equal bytes would
        // mean the write reached the source.
        EXPECT_NE(std::memcmp(to.data, from.data, rowBytes), 0);
    }
    // The caller's picture may share its bytes with the first source, so it must have come through
    // unchanged as well.
    EXPECT_EQ(picture.pixel(0, 0), qRgba(9, 8, 7, 255));
}

// After the engine wrote 16-bit pixels, the display follows only once refreshed, and the
// workspace image is built from the refreshed display.
TEST(SourceImageCopies, AStaleDisplayIsRebuiltOnRefresh)
{
    HostBuffer<quint16> host(4, 4);
    host.fill(0, 0, 0, 32768);
    TsSourceImage source(host.view(), "layer");
    TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
    const SvImageDescriptor out = working.descriptor();
    auto* channels = static_cast<quint16*>(out.data);
    // 64 values cover 16 pixels of four channels. The single loop relies on the working copy
    // having no padding between rows.
    for (int i = 0; i < 4 * 16; ++i)
        channels[i] = 32768;
    // Nothing watches the pixel memory, so whoever writes through the descriptor has to call this
    // afterwards.
    working.setDisplayStale();
    // Reading the display does not refresh it: it still shows black although the channels are
    // white by now.
    EXPECT_EQ(working.displayImage().pixel(0, 0), qRgba(0, 0, 0, 255));
    // Building the workspace image refreshes a stale display first, so no separate refreshDisplay
    // is needed here.
    ASSERT_TRUE(working.makeWorkspaceImage(1));
    EXPECT_FALSE(working.displayStale());
    EXPECT_EQ(working.workspaceImage().pixel(3, 3), qRgba(255, 255, 255, 255));
    EXPECT_EQ(working.displayPixmap().toImage().pixel(3, 3), qRgba(255, 255, 255, 255));

    // A display image handed out earlier (a view keeps one) still reads live pixels after
    // the display is rebuilt (run under the address sanitizer to see a stale pointer).
    const QImage heldDisplay = working.displayImage();
    // The pixels are rebuilt in the same memory. The held image therefore turns from white to
    // black, and its address still matches the current display.
    ASSERT_TRUE(working.copyPixelsFrom(source));
    EXPECT_EQ(heldDisplay.pixel(3, 3), qRgba(0, 0, 0, 255));
    EXPECT_EQ(heldDisplay.constBits(), working.displayImage().constBits());

    // 8-bit pixels the engine writes in place are in the display image at once, but the
    // pixmap the canvas draws is a copy: refreshing a stale display rebuilds it.
    HostBuffer<quint8> host8(2, 2);
    host8.fill(0, 0, 0, 255);
    TsSourceImage eight(host8.view(), "eight");
    auto* bytes = static_cast<quint8*>(eight.descriptor().data);
    // Sets blue, green and red of the first pixel; its alpha is 255 already from the fill.
    bytes[0] = bytes[1] = bytes[2] = 255;
    eight.setDisplayStale();
    eight.refreshDisplay();
    EXPECT_FALSE(eight.displayStale());
    EXPECT_EQ(eight.displayPixmap().toImage().pixel(0, 0), qRgba(255, 255, 255, 255));
    // The neighbour was not written to and must stay black in the rebuilt pixmap.
    EXPECT_EQ(eight.displayPixmap().toImage().pixel(1, 0), qRgba(0, 0, 0, 255));
}

TEST(SourceImageCopies, CopyPixelsFromRevertsAndRefusesWhatDoesNotFit)
{
    TsSourceImage source(solidImage(6, 3, qRgba(50, 60, 70, 255)));
    TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
    // Four bytes are one pixel at this depth, so just the first pixel turns white.
    std::memset(working.descriptor().data, 0xFF, 4);
    // Made from the altered pixels, so that the revert has an outdated workspace image to drop.
    ASSERT_TRUE(working.makeWorkspaceImage(2));
    working.setDisplayStale();

    ASSERT_TRUE(working.copyPixelsFrom(source));
    EXPECT_EQ(working.displayImage().pixel(0, 0), qRgba(50, 60, 70, 255));
    EXPECT_EQ(working.displayPixmap().toImage().pixel(0, 0), qRgba(50, 60, 70, 255));
    // A revert discards the workspace image instead of rebuilding it; the caller has to make a new
    // one before using it.
    EXPECT_TRUE(working.workspaceImage().isNull());
    EXPECT_TRUE(working.workspacePixmap().isNull());
    EXPECT_FALSE(working.displayStale());

    // One misfit for each reason: another width, the same size in another depth mode, and no
    // pixels at all.
    TsSourceImage wider(solidImage(7, 3, qRgba(1, 1, 1, 255)));
    HostBuffer<quint8> host(6, 3);
    TsSourceImage otherMode(host.view(), "buffer");
    TsSourceImage empty{QImage()};
    for (const TsSourceImage* other : {&wider, &otherMode, &empty}) {
        EXPECT_FALSE(working.copyPixelsFrom(*other));
        // The checks come before any writing, so a refused copy leaves the pixels as they were.
        EXPECT_EQ(working.displayImage().pixel(5, 2), qRgba(50, 60, 70, 255));
    }
    // Widening needs 16-bit channels, and both images here are 8-bit, so it is refused as well.
    EXPECT_FALSE(working.widenFrom(source));
}

} // namespace source_image_pixels_test
