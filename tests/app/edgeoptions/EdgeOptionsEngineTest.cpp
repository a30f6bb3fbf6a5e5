// The Edge Finding window over the real engine and a cut of a real photograph: one analysis
// per new image, Apply re-analyses with the shown values, and going back to the first values
// gives the first outlines again, point for point.

#include "support/AppTestSupport.h"

#include "engine/SorvaneThread.h"
#include "model/EDOs.h"
#include "model/KwModel.h"
#include "model/SegmentationStuff.h"
#include "model/ShapeOutline.h"
#include "model/SvCmdAnalyseImage.h"
#include "model/TsSourceImage.h"
#include "shell/EdgeDetectionOptions.h"
#include "shell/ImageEdgeFinder.h"

#include "support/Photos.h"

#include <QSettings>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The outlines are kept in item order, so two lists are equal only if they hold the same outlines
// in the same order with matching points.
QList<QPolygonF> polylines(const SegmentationStuff& stuff)
{
    QList<QPolygonF> list;
    for (const ShapeOutline::Item& item : stuff.edgeOutlines().items())
        list << item.polyline;
    return list;
}

class EdgeOptionsEngine : public ::testing::Test {
protected:
    EdgeOptionsEngine()
    {
        // Stored control positions would otherwise reach the panel, which the test builds after
        // this constructor has run.
        QSettings().clear();
        // Only an analysis that ends with result 0 is counted, so a cancelled or failed one leaves
        // the count as it was.
        QObject::connect(&thread, &SorvaneThread::commandFinished, [this](SorvaneCommand* command) {
            if (dynamic_cast<SvCmdAnalyseImage*>(command) && command->result() == 0)
                ++completed;
        });
    }
    ~EdgeOptionsEngine() override
    {
        // The queue must be idle before the members go: thread is destroyed first, then model.
        model.closeImage();
        waitForIdle(thread);
    }

    KwModel model;
    SorvaneThread thread;
    int completed = 0;
};

TEST_F(EdgeOptionsEngine, ApplyReanalysesWithTheShownValuesAndTheFirstValuesGiveTheFirstOutlines)
{
    const auto photo = tessaro::testsupport::loadPhoto("ColorfulCups", 400, 300);
    TESSARO_REQUIRE_PHOTO(photo);
    ImageEdgeFinder window(nullptr, nullptr, QStringLiteral("F7"));
    EdgeDetectionOptions& panel = *window.panel();
    // The first QImage only points into the photo's bytes. Converting to another format gives the
    // image its own pixels.
    const QImage image = QImage(photo->data(), photo->width, photo->height, photo->rowBytes(),
        QImage::Format_RGBA8888).convertToFormat(QImage::Format_ARGB32);
    // The window exists before the image is set, and the test requests no analysis itself, so the
    // one counted below comes from setting the image.
    ASSERT_TRUE(model.setImage(nullptr, 1, new TsSourceImage(image)));
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(completed, 1) << "a new image is analysed once";
    ASSERT_TRUE(model.segmentation()->hasSegmentation());
    const QList<QPolygonF> first = polylines(*model.segmentation());
    ASSERT_FALSE(first.isEmpty());
    const int firstSensitivity = panel.sensitivitySlider()->value();
    EXPECT_FALSE(panel.applyButton()->isEnabled());

    // The step of 40 goes to the side with room: 10 becomes 50 and 80 becomes 40. A start above 50
    // ends at 11 or more, any other at 90 or less.
    const int changed = firstSensitivity > 50 ? firstSensitivity - 40 : firstSensitivity + 40;
    panel.sensitivitySlider()->setValue(changed);
    ASSERT_TRUE(panel.applyButton()->isEnabled());
    panel.applyButton()->click();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(model.segmentation()->options().sensitivity.applied, changed);
    const QList<QPolygonF> second = polylines(*model.segmentation());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first) << "the outlines are replaced";

    // An edit not applied is reverted; the session's values (the defaults) give the first
    // outlines back exactly.
    panel.sensitivitySlider()->setValue(changed + 1);
    // Revert returns to the last applied value, not to the first one of the session.
    panel.revertButton()->click();
    EXPECT_EQ(panel.sensitivitySlider()->value(), changed);
    EXPECT_FALSE(panel.applyButton()->isEnabled()) << "nothing left to apply";
    // Defaults changes the shown values only; the outlines come back after the Apply below.
    panel.defaultsButton()->click();
    EXPECT_EQ(panel.sensitivitySlider()->value(), firstSensitivity);
    panel.applyButton()->click();
    ASSERT_TRUE(waitForIdle(thread));
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(polylines(*model.segmentation()), first);
}

} // namespace
