// The view tabs and the scroll area: tab switching, zooming around the centre, marquee
// zoom, the displayed rectangle and keyboard focus.
#include "CanvasFixture.h"

#include "canvas/ImageView.h"
#include "canvas/TsWorkspace.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace image_view_test {

using namespace canvastest;

namespace {

// A document and a shown view of 400 × 300 over it.
class ViewFixture {
public:
    // The model gets the image before the view is shown, and the change is announced only after
    // the first events have run, so the view already has its size when it hears of the image. The
    // events are run once more so that a test starts from a settled layout.
    explicit ViewFixture(QSize image, QSize viewSize = {400, 300})
    {
        source_ = std::make_unique<TsSourceImage>(patternImage(image.width(), image.height()));
        model_.setImages(source_.get(), nullptr);
        view_.resize(viewSize);
        view_.show();
        QApplication::processEvents();
        emit model_.tellImageChanged(source_.get());
        QApplication::processEvents();
    }
    ~ViewFixture()
    {
        // The members are destroyed in reverse order, so the image goes before the model. Clearing
        // the model's pointers here keeps it from holding a dead image in between.
        model_.setImages(nullptr, nullptr);
        // The hooks are set through the class, not through an object of this fixture, so they are
        // emptied here rather than left for the next test.
        KwTool::setHooks({});
    }
    ImageView& view() { return view_; }
    TsWorkspace& workspace() { return *view_.workspace(); }
    double zoom() { return view_.canvas()->zoom(); }
    /// The image point at the viewport centre.
    QPointF centre()
    {
        // A scroll bar's value is the viewport's near edge and its page step the viewport's
        // length. At zoom 1.25 with value 575, page step 400 and the image at the canvas origin,
        // the centre is (575 + 200) / 1.25 = 620.
        const QScrollBar* h = workspace().horizontalScrollBar();
        const QScrollBar* v = workspace().verticalScrollBar();
        const QPoint origin = view_.canvas()->imageRect().topLeft();
        return (QPointF(h->value() + h->pageStep() / 2.0, v->value() + v->pageStep() / 2.0) - QPointF(origin)) /
               zoom();
    }

private:
    // The order matters: the model is built before the view and outlives it.
    KwModel model_;
    std::unique_ptr<TsSourceImage> source_;
    ImageView view_;
};

} // namespace

TEST(ImageView, StartsOnWorkspaceAndSwitchesTabsByKeyAndByRequest)
{
    ViewFixture f({100, 50});
    ImageView& view = f.view();
    EXPECT_EQ(view.tabBar()->count(), 3);
    EXPECT_EQ(view.tabBar()->tabText(2), "Cut-out");
    EXPECT_EQ(view.currentViewTab(), ImageView::Workspace);
    EXPECT_EQ(view.canvas()->viewTabIndex(), 1);
    ASSERT_EQ(view.tabActions().size(), 3);
    EXPECT_EQ(view.tabActions()[1]->toolTip(), "Show working image where masks are applied (2)");
    EXPECT_TRUE(view.tabActions()[1]->isChecked());

    QSignalSpy changed(&view, &ImageView::viewTabChanged);
    view.tabBar()->setCurrentIndex(0);
    EXPECT_EQ(changed.takeLast().at(0).toInt(), int(ImageView::Source));
    EXPECT_EQ(view.canvas()->viewTabIndex(), 0);
    // Qt delivers window shortcuts only to the active window, so the view is activated before the
    // key is sent. Key 2 picks the tab at index 1, matching the "(2)" in its tool tip.
    QApplication::setActiveWindow(&view);
    QTest::keyClick(&view, Qt::Key_2);
    EXPECT_EQ(view.currentViewTab(), ImageView::Workspace);
    EXPECT_EQ(changed.takeLast().at(0).toInt(), int(ImageView::Workspace));

    // An allowed current tab stays, even when the target is another one: index 2 is the cut-out,
    // so the first row does not move. Otherwise the target is taken, and the last row shows that
    // it need not be among the allowed tabs itself.
    struct Case {
        int current;
        ImageView::ViewTabs allowed;
        ImageView::ViewTab target;
        ImageView::ViewTab result;
    };
    const Case cases[] = {
        {2, ImageView::Workspace | ImageView::Cutout, ImageView::Workspace, ImageView::Cutout},
        {0, ImageView::Workspace, ImageView::Workspace, ImageView::Workspace},
        {1, ImageView::Source, ImageView::Cutout, ImageView::Cutout},
    };
    for (const Case& c : cases) {
        view.tabBar()->setCurrentIndex(c.current);
        view.ensureViewTab(c.allowed, c.target);
        EXPECT_EQ(view.currentViewTab(), c.result) << c.current;
    }
}

TEST(ImageView, ZoomInThenOutKeepsTheCentre)
{
    ViewFixture f({1000, 800});
    // At 100 percent the 1000 × 800 image is larger than the 400 × 300 view, so both directions
    // can scroll and the starting zoom is known.
    f.view().zoomTo100PercentSlot();
    QApplication::processEvents();
    // The point lies away from the image's middle at (500, 400), so a zoom that merely recentred
    // the image would be noticed.
    f.workspace().centreViewportOn(QPoint(620, 410));
    const QPointF before = f.centre();
    EXPECT_NEAR(before.x(), 620, 1.0);
    // Every round compares with the position before the first one, not with the previous round, so
    // small rounding shifts that add up would fail the test.
    for (int round = 0; round < 3; ++round) {
        f.view().zoomInSlot();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(f.zoom(), 1.25);
        EXPECT_NEAR(f.centre().x(), before.x(), 1.0);
        EXPECT_NEAR(f.centre().y(), before.y(), 1.0);
        f.view().zoomOutSlot();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(f.zoom(), 1.0);
        EXPECT_NEAR(f.centre().x(), before.x(), 1.0);
        EXPECT_NEAR(f.centre().y(), before.y(), 1.0);
    }
}

// Fit shows the whole image and fills the viewport in one direction, also when the view
// changes its size afterwards (the window's panels settle after a new image, or after Fit):
// no scroll bar can move. A zoom of the user's own ends the fit.
TEST(ImageView, FitShowsTheWholeImageWithoutScrollingUntilAZoom)
{
    const QSize views[] = {{1110, 720}, {1366, 700}, {1920, 1000}, {1280, 900}, {400, 300}, {737, 451}};
    const QSize images[] = {{2560, 1600}, {4032, 3024}, {3024, 4032}, {1000, 500}, {33, 700}, {300, 200}};
    // Each change is added to the original view size, not to the previous change: a 1110 × 720
    // view becomes 1108 × 717, then 1109 × 720. The first entry checks the fit without a change.
    const QSize settles[] = {{0, 0}, {-2, -3}, {-1, 0}, {0, -1}, {5, 4}};
    for (const QSize& viewSize : views) {
        for (const QSize& image : images) {
            ViewFixture f(image, viewSize);
            f.view().zoomTo100PercentSlot();
            // Fit is requested once, outside the loop of size changes, so the later sizes can only
            // pass if the view fits the image again by itself.
            f.view().fitImageOnScreenSlot();
            for (const QSize& change : settles) {
                SCOPED_TRACE(testing::Message() << image.width() << " x " << image.height() << " in a view of "
                                                << viewSize.width() << " x " << viewSize.height() << " changed by "
                                                << change.width() << ", " << change.height());
                f.view().resize(viewSize + change);
                QApplication::processEvents();
                const QSize port = f.workspace().viewport()->size();
                const QSize zoomed = f.view().canvas()->zoomedImageSize();
                EXPECT_LE(zoomed.width(), port.width());
                EXPECT_LE(zoomed.height(), port.height());
                // One side has to reach the viewport's edge; the one pixel of slack covers a
                // zoomed length that was rounded down.
                EXPECT_TRUE(zoomed.width() >= port.width() - 1 || zoomed.height() >= port.height() - 1)
                    << zoomed.width() << " x " << zoomed.height() << " in " << port.width() << " x " << port.height();
                EXPECT_EQ(f.workspace().horizontalScrollBar()->maximum(), 0);
                EXPECT_EQ(f.workspace().verticalScrollBar()->maximum(), 0);
            }
        }
    }
    ViewFixture f({1000, 500});
    f.view().fitImageOnScreenSlot();
    f.view().zoomInSlot();
    // The zoom is read back instead of written as a number, because the fit it started from
    // depends on the viewport's size.
    const double zoomed = f.zoom();
    f.view().resize(300, 200);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.zoom(), zoomed) << "the user's zoom stays";
}

TEST(ImageView, MarqueeZoomFillsTheViewportUnlessItIsTooNarrow)
{
    ViewFixture f({1000, 800});
    f.view().zoomTo100PercentSlot();
    QApplication::processEvents();
    // The viewport is measured at 100 percent. The image already exceeds it both ways there and
    // only grows in the cases, so the expected zoom can be worked out from this one size.
    const QSize port = f.workspace().viewport()->size();
    struct Case {
        ImageRectF rect;
        double zoom;
    };
    // A rectangle only 3 wide gives one ordinary zoom step, 1.0 to 1.25, instead of filling the
    // viewport. For the second, a 400 × 300 viewport would give min(300 / 50, 400 / 100) = 4.
    const Case cases[] = {
        {{100, 100, 3, 40}, 1.25},                                                // too narrow
        {{200, 300, 100, 50}, std::min(port.height() / 50.0, port.width() / 100.0)}, // tighter side fills
    };
    for (const Case& c : cases) {
        // Each case starts from 100 percent again, since the 1.25 of the narrow case is relative
        // to the current zoom.
        f.view().zoomTo100PercentSlot();
        QApplication::processEvents();
        f.view().minCheckedMoveImageViewportToSlot(c.rect);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(f.zoom(), c.zoom) << c.rect.width;
    }
    // The filled rectangle's centre is at the viewport centre.
    EXPECT_NEAR(f.centre().x(), 250, 1.0);
    // These checks rely on the wide rectangle being the last case: its centre is 200 + 100 / 2 =
    // 250 across and 300 + 50 / 2 = 325 down.
    EXPECT_NEAR(f.centre().y(), 325, 1.0);
}

TEST(ImageView, DisplayedRectangleIsAllZeroWhileTheWholeImageShows)
{
    ViewFixture f({100, 50});
    QSignalSpy said(&f.view(), &ImageView::sayViewportRectChanged);
    // The fixture showed the view before the spy existed, so a new size is needed to have the
    // rectangle announced while the spy listens.
    f.view().resize(420, 320);
    QApplication::processEvents();
    ASSERT_GE(said.count(), 1);
    // An all-zero rectangle stands for "everything is visible", so a receiver must not take it for
    // an empty view.
    EXPECT_EQ(said.last().at(0).toRectF(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(f.workspace().displayedRect(), QRectF(0, 0, 0, 0));

    f.view().zoomToSlot(16.0); // 1600 × 800: only a part shows
    QApplication::processEvents();
    const QRectF shown = f.workspace().displayedRect();
    EXPECT_GT(shown.width(), 0);
    // The limits are the image's own 100 × 50. At zoom 16 a viewport 420 wide covers at most about
    // 26 image pixels.
    EXPECT_LT(shown.width(), 100);
    EXPECT_LT(shown.height(), 50);
}

TEST(ImageView, TabKeysNeverMoveTheFocusOffTheImage)
{
    // Declared before the window, the model outlives the view, which the layout hands to the
    // window as a child.
    KwModel model;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ImageView;
    // The field is another stop for Tab, so the focus has somewhere to escape to.
    auto* edit = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    for (QWidget* target : {static_cast<QWidget*>(view->workspace()), static_cast<QWidget*>(view->canvas())}) {
        // Strong focus includes Tab focus, which makes the target a regular member of the window's
        // Tab chain.
        target->setFocusPolicy(Qt::StrongFocus);
        target->setFocus();
        QApplication::processEvents();
        // Unless the target really holds the focus first, the comparison after the keys would say
        // nothing.
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Tab);
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), target);
    }
    // No ViewFixture is used here, so its destructor does not empty the hooks and the test does it
    // itself.
    KwTool::setHooks({});
}

} // namespace image_view_test
