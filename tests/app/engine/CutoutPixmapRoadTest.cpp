// The Cut-out tab's picture of a cut-out on the real engine: its pixmap is converted on the
// engine thread after the run and taken over by the finish, exactly the toolkit's conversion
// of the new pixels, for the whole image, a test-render rectangle and a second cut-out over a
// pixmap already shown; and the canvas painting the tab throughout a run shows the picture
// from before the run (the uncut photograph before the first cut-out), never one made from
// the pixels the engine is writing.

#include "support/AppTestSupport.h"

#include "canvas/ImageView.h"
#include "canvas/KwZoomWidget.h"
#include "engine/SorvaneThread.h"
#include "model/Brushing.h"
#include "model/ImageRectF.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "model/SvCmdSelect.h"
#include "model/TsSourceImage.h"

#include "support/Photos.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using tessaro::testsupport::loadStandardPhoto;
using tessaro::testsupport::PhotoSize;

Brushing* upright(double x, double y0, double y1)
{
    auto* stroke = new Brushing(Qt::green);
    stroke->beginStroke({x, y0});
    stroke->strokeTo({x, y1});
    return stroke;
}

class CutoutPixmapRoad : public ::testing::Test {
protected:
    CutoutPixmapRoad()
    {
        host.resize(400, 300);
        canvas = new KwZoomWidget;
        canvas->setParent(&host);
        canvas->viewTabChangedSlot(ImageView::Cutout);
    }
    ~CutoutPixmapRoad() override
    {
        model.closeImage();
        waitForIdle(thread);
        delete canvas;
    }

    /// The photograph's top left corner, analysed, a Keep and a Delete stroke.
    void openMarked()
    {
        const auto photo = loadStandardPhoto(PhotoSize::Small);
        TESSARO_REQUIRE_PHOTO(photo);
        const QImage pixels = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
                                     QImage::Format_RGBA8888)
                                  .copy(0, 0, 480, 360)
                                  .convertToFormat(QImage::Format_ARGB32);
        ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(pixels)));
        ASSERT_TRUE(waitForIdle(thread));
        model.segmentation()->analyseImage();
        ASSERT_TRUE(waitForIdle(thread));
        ASSERT_TRUE(model.segmentation()->hasSegmentation());
        canvas->setZoom(true, 1.0);
        Brushing::setBrushSize(10);
        mark(upright(200, 120, 220), SvPixelStatus::Keep);
        mark(upright(30, 20, 330), SvPixelStatus::Delete);
    }

    void mark(Brushing* stroke, int statusClass)
    {
        thread.submit(new SvCmdSelect(&model, stroke, 15, statusClass, SvSelectMode::Exact, 1));
        ASSERT_TRUE(waitForIdle(thread));
    }

    /// Runs the cut-out, the canvas painting the Cut-out tab at every turn of the loop until
    /// its finish: the working copy's pixmap stays the one made before the run (none when
    /// there was none), never one made from the pixels the engine is writing, and the tab's
    /// picture stays pictureBefore. Answers how many paints came before the finish.
    int runPainting(SvCmdGenerateMask* command, const QImage& shownBefore, const QImage& pictureBefore)
    {
        int paintsDuringRun = 0;
        bool finished = false;
        const QMetaObject::Connection done = QObject::connect(
            &thread, &SorvaneThread::commandFinished, [&](SorvaneCommand* c) { finished |= c == command; });
        thread.submit(command);
        QDeadlineTimer deadline(120000);
        while (!finished && !deadline.hasExpired()) {
            (void)canvas->grab();
            const QPixmap& shown = model.workingImage()->displayPixmap();
            EXPECT_EQ(shown.isNull() ? QImage() : shown.toImage(), shownBefore) << "paint " << paintsDuringRun;
            EXPECT_EQ(model.cutoutPixmap().toImage(), pictureBefore) << "paint " << paintsDuringRun;
            ++paintsDuringRun;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QObject::disconnect(done);
        EXPECT_TRUE(finished);
        EXPECT_TRUE(waitForIdle(thread));
        return paintsDuringRun;
    }

    QImage shownNow() const { return model.workingImage()->displayPixmap().toImage(); }

    /// The working copy's pixmap against the toolkit's conversion of its pixels, before any
    /// paint after the finish and after one.
    void expectPixmapOfThePixels(const char* step)
    {
        SCOPED_TRACE(step);
        const TsSourceImage& working = *model.workingImage();
        const QImage expected = working.displayImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(working.displayPixmap().toImage(), expected);
        (void)canvas->grab();
        EXPECT_EQ(working.displayPixmap().toImage(), expected);
    }

    KwModel model;
    SorvaneThread thread;
    QWidget host;
    KwZoomWidget* canvas = nullptr;
};

TEST_F(CutoutPixmapRoad, TheFinishTakesOverTheConversionOfTheNewPixels)
{
    ASSERT_NO_FATAL_FAILURE(openMarked());
    const QImage uncut = model.workingImage()->displayImage().copy();
    // The working copy was never shown: it makes no pixmap until the run is over, and the
    // tab shows the source's, the same uncut photograph.
    const QImage photo = model.sourceImage()->displayPixmap().toImage();
    ASSERT_EQ(photo.convertToFormat(QImage::Format_ARGB32), uncut);
    EXPECT_GE(runPainting(new SvCmdGenerateMask(&model), QImage(), photo), 1);
    ASSERT_NE(model.workingImage()->displayImage(), uncut) << "the cut-out wrote the pixels";
    expectPixmapOfThePixels("the first cut-out");

    mark(upright(300, 100, 200), SvPixelStatus::Delete);
    const QImage first = model.workingImage()->displayImage().copy();
    EXPECT_GE(runPainting(new SvCmdGenerateMask(&model), shownNow(), shownNow()), 1);
    ASSERT_NE(model.workingImage()->displayImage(), first);
    expectPixmapOfThePixels("a second cut-out over a pixmap shown");

    const ImageRectF rectangle{150, 100, 120, 90};
    mark(upright(220, 110, 180), SvPixelStatus::Delete);
    EXPECT_GE(runPainting(new SvCmdGenerateMask(&model, &rectangle), shownNow(), shownNow()), 1);
    expectPixmapOfThePixels("a test-render rectangle");
}

} // namespace
