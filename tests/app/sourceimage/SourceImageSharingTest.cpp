// What a camera photo must not pay for twice: the display pixmap over the pixels themselves,
// the working copy and the workspace reduction done in bands.
#include "SourceImageFixture.h"

#include "engine/SorvaneFacade.h"
#include "support/FakeSorvane.h"
#include "support/ParallelBands.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>

namespace source_image_sharing_test {

namespace {

// Every channel random, alpha 255 unless given.
QImage noiseImage(int w, int h, int alpha = 255)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QRandomGenerator random(w * 7919 + h);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = (random.generate() & 0x00ffffffu) | (QRgb(alpha) << 24);
    }
    return image;
}

bool pixmapHoldsTheDisplayPixels(const TsSourceImage& image)
{
    return image.displayPixmap().toImage().constBits() == image.displayImage().constBits();
}

} // namespace

TEST(SourceImagePixmaps, ASourcesOpaquePixelsAreSharedEveryOtherPixmapIsACopy)
{
    const TsSourceImage opaqueSource(noiseImage(300, 200));
    EXPECT_TRUE(pixmapHoldsTheDisplayPixels(opaqueSource)) << "a photo's pixmap copies no pixel";
    EXPECT_EQ(opaqueSource.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              opaqueSource.displayImage());

    QImage withHole = noiseImage(300, 200);
    withHole.setPixel(299, 199, qRgba(200, 100, 50, 128));
    const TsSourceImage transparentSource(withHole);
    EXPECT_FALSE(pixmapHoldsTheDisplayPixels(transparentSource));
    EXPECT_EQ(transparentSource.displayPixmap().toImage().pixel(299, 199),
              QImage(withHole).convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(299, 199));

    // The engine writes the working copy's pixels while its pixmap may be painted: a copy,
    // which follows what the engine wrote once the display is refreshed.
    TsSourceImage working(TsSourceImage::WorkingCopy{}, opaqueSource);
    EXPECT_FALSE(pixmapHoldsTheDisplayPixels(working));
    const SvImageDescriptor pixels = working.descriptor();
    std::memset(pixels.data, 0, 4);
    EXPECT_NE(working.displayPixmap().toImage().pixel(0, 0), 0u);
    working.setDisplayStale();
    working.refreshDisplay();
    EXPECT_EQ(working.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(0, 0), 0u);
}

// A file whose format has no transparency (JPEG) is known opaque without a scan; files that
// may hold transparency are looked at: shared when every pixel is opaque, else a copy that
// keeps the transparency. A working copy's pixmap stays a copy whatever the file.
TEST(SourceImagePixmaps, FilesAreSharedExactlyWhenTheirPixelsAreOpaque)
{
    QTemporaryDir dir;
    QImage withHole = noiseImage(300, 200);
    withHole.setPixel(299, 199, qRgba(200, 100, 50, 128));
    const struct {
        const char* name;
        QImage pixels;
        const char* format;
        bool shared;
    } cases[] = {
        {"photo.jpg", noiseImage(300, 200), "JPEG", true},
        {"opaque.png", noiseImage(300, 200), "PNG", true},
        {"hole.png", withHole, "PNG", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(c.pixels.save(path, c.format));
        const TsSourceImage source(path);
        ASSERT_TRUE(source.valid());
        EXPECT_EQ(pixmapHoldsTheDisplayPixels(source), c.shared);
        EXPECT_EQ(source.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  source.displayImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
                      .convertToFormat(QImage::Format_ARGB32));
        const TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
        EXPECT_FALSE(pixmapHoldsTheDisplayPixels(working));
        EXPECT_EQ(working.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                  source.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

// While the engine writes a working copy's 8-bit pixels, a pixmap out of date is not made
// from them; after the run the conversion made off the window's thread becomes the pixmap,
// unless it is missing or does not fit, and then the next paint makes it as before. Images
// whose pixmap the engine's writes cannot reach are never held.
TEST(SourceImagePixmaps, AnEngineRunHoldsBackOnlyAWorkingCopysPixmap)
{
    const TsSourceImage source(noiseImage(40, 30, 200));
    QImage deep(40, 30, QImage::Format_RGBA64);
    deep.fill(QColor(10, 200, 30, 128));
    const TsSourceImage deepSource(deep);
    const QImage wrongSize = TsSourceImage::convertForPixmap(noiseImage(39, 30));
    enum Taken { Converted, Nothing, WrongSize };
    const struct {
        const char* name;
        const TsSourceImage& from;
        bool held;
        Taken taken;
    } cases[] = {
        {"8-bit working copy", source, true, Converted},
        {"8-bit, no conversion", source, true, Nothing},
        {"8-bit, a conversion of another size", source, true, WrongSize},
        {"16-bit working copy", deepSource, false, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TsSourceImage working(TsSourceImage::WorkingCopy{}, c.from);
        const SvImageDescriptor pixels = working.descriptor();
        const QImage toConvert = working.beginEngineRun();
        EXPECT_EQ(!toConvert.isNull(), c.held);
        EXPECT_EQ(working.displayPixmap().isNull(), c.held) << "a paint during the run";
        std::memset(pixels.data, 0x7f, 4 * 40); // the engine writes the top row
        QImage converted = c.taken == Converted ? TsSourceImage::convertForPixmap(toConvert)
                           : c.taken == WrongSize ? wrongSize
                                                  : QImage();
        working.setDisplayStale();
        working.refreshDisplay();
        working.endEngineRun(converted);
        const QImage expected = working.displayImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(working.displayPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
    // A source image is never written by the engine: its pixmap is not held.
    TsSourceImage plain(noiseImage(40, 30, 200));
    EXPECT_TRUE(plain.beginEngineRun().isNull());
    EXPECT_FALSE(plain.displayPixmap().isNull());
}

TEST(SourceImageCopies, AWorkingCopyOfManyBandsHoldsEveryRow)
{
    const TsSourceImage source(noiseImage(61, 1031));
    const TsSourceImage working(TsSourceImage::WorkingCopy{}, source);
    EXPECT_EQ(working.displayImage(), source.displayImage());
}

// The reduction runs in bands of destination rows side by side; every band must come out
// as one engine call over the whole image makes it, remainder rows and columns included.
TEST(SourceImageWorkspace, ReductionInBandsGivesTheBytesOfOneEngineCall)
{
    struct Case {
        int width, height, divisor;
    };
    for (const Case& c : {Case{40, 4500, 8}, Case{43, 4097, 8}, Case{33, 1100, 2}, Case{17, 2050, 4},
                          Case{301, 8, 8}, Case{9, 600, 2}, Case{9, 4097, 8}, Case{5, 333, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.divisor);
        TsSourceImage image(noiseImage(c.width, c.height));
        ASSERT_TRUE(image.makeWorkspaceImage(c.divisor));
        QImage whole(TsSourceImage::workspaceSize(QSize(c.width, c.height), c.divisor), QImage::Format_ARGB32);
        ASSERT_EQ(sorvaneFacade().scaleImage(imageDescriptor(&whole), imageDescriptor(image.displayImage())),
                  SvResult::Ok);
        EXPECT_EQ(image.workspaceImage(), whole);
    }
}

// A camera photo's reduction runs on a thread of its own: what the accessors take in is the
// bytes of one engine call, whichever divisor was asked for last, and an image replaced,
// reset or destroyed while its reduction runs stops it without touching freed pixels (the
// ThreadSanitizer step runs these in test_app_bands).
TEST(SourceImageWorkspace, AStartedReductionGivesTheBytesOfOneCallAndStopsWhenReplaced)
{
    const QImage noise = noiseImage(2304, 1825); // above the size reduced apart
    const auto oneCall = [&](int divisor) {
        QImage whole(TsSourceImage::workspaceSize(noise.size(), divisor), QImage::Format_ARGB32);
        EXPECT_EQ(sorvaneFacade().scaleImage(imageDescriptor(&whole), imageDescriptor(noise)), SvResult::Ok);
        return whole;
    };
    const QImage byTwo = oneCall(2), byEight = oneCall(8);

    TsSourceImage image(noise);
    image.startWorkspaceImage(8);
    image.startWorkspaceImage(8); // on its way: not started twice
    EXPECT_EQ(image.workspaceImage(), byEight);
    EXPECT_TRUE(image.workspaceReady());
    EXPECT_EQ(image.workspaceView().data, image.workspaceImage().constBits());

    image.resetWorkspaceImage();
    image.startWorkspaceImage(8);
    image.startWorkspaceImage(2); // replaced midway
    EXPECT_EQ(image.workspaceImage(), byTwo);
    image.startWorkspaceImage(8);
    ASSERT_TRUE(image.makeWorkspaceImage(2)); // replaced by a build here
    EXPECT_EQ(image.workspaceImage(), byTwo);
    image.startWorkspaceImage(4);
    image.resetWorkspaceImage(); // dropped midway
    EXPECT_TRUE(image.workspaceImage().isNull());
    EXPECT_TRUE(image.workspacePixmap().isNull());

    for (int i = 0; i < 6; ++i) { // closed while it reduces
        auto doomed = std::make_unique<TsSourceImage>(noise.copy());
        doomed->startWorkspaceImage(i % 2 ? 2 : 8);
        doomed.reset();
    }
}

// A reduction stopped midway (every band held in the fake engine) begins no band after the
// stop: its wait, which keeps it, returns once the bands begun are let go, and the image has
// let go of it without waiting.
TEST(SourceImageWorkspace, AStoppedReductionBeginsNoBandAfterTheStop)
{
    FakeSorvane fake;
    TsSourceImage image(noiseImage(2304, 1825)); // 28 bands at divisor 2
    fake.holdEvery("SvScaleImage");
    image.startWorkspaceImage(2);
    ASSERT_TRUE(fake.waitUntilHeld());
    const WorkspaceWait wait = image.stopWorkspaceImage();
    ASSERT_TRUE(wait.pending());
    EXPECT_TRUE(image.workspaceReady());
    fake.release();
    EXPECT_FALSE(wait.wait()) << "stopped";
    EXPECT_LE(fake.calls("SvScaleImage").size(), std::size_t(kMaxBandThreads)) << "of 28 bands";
    EXPECT_TRUE(image.workspacePixmap().isNull());
}

// A reduction's image taken after the reduction ended but before its end reached the event
// loop (a command's prepare asks for it): the reduction goes with its end notice, and the
// owner is still told, once.
TEST(SourceImageWorkspace, AReductionTakenBeforeItsEndArrivedStillTellsItsOwnerOnce)
{
    FakeSorvane fake;
    TsSourceImage image(noiseImage(2304, 1825));
    int told = 0;
    image.startWorkspaceImage(2, [&told] { ++told; });
    const QDeadlineTimer ended(10000);
    while (!image.workspaceReady() && !ended.hasExpired())
        std::this_thread::yield(); // no events: its end waits in the queue
    ASSERT_TRUE(image.workspaceReady());
    EXPECT_FALSE(image.workspaceImage().isNull());
    const QDeadlineTimer deadline(10000);
    while (told == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
}

} // namespace source_image_sharing_test
