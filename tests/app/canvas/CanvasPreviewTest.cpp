// When a cut-out preview gives way to the mask view again: a click on the image, another
// tool, leaving the Workspace tab; and what keeps it: dragging with the hand or zoom tool,
// holding Space. (Undo and redo end it too: the main window's tests.)
#include "CanvasFixture.h"

#include "model/KwRegion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace canvas_preview_test {

using namespace canvastest;

namespace {

const QRgb kPreviewGrey = qRgb(128, 128, 128);

// A tool that does nothing but answers the preview question as told.
class PreviewProbeTool : public KwTool {
public:
    explicit PreviewProbeTool(bool clearsOnPress)
        : KwTool(nullptr, nullptr, QStringLiteral("Probe"), QStringLiteral("Probe"), QIcon(), QString(), QString(),
                 nullptr, nullptr),
          clearsOnPress_(clearsOnPress)
    {
    }
    ViewTabs viewTabs() const override { return 7; }
    bool isEnabled() const override { return true; }
    bool clearsPreviewOnPress() const override { return clearsOnPress_; }
    void activate(KwTool*) override {}
    void deactivate(KwTool*) override {}

private:
    bool clearsOnPress_;
};

// A 60 × 60 grey image whose cut-out is transparent over a red background: a preview shows
// red where the mask view shows grey. The Patch covers (10, 10) to (20, 30) at divisor 2.
class PreviewScene {
public:
    PreviewScene() : f_(filledImage(60, 60, kPreviewGrey), {60, 60}, 1.0, 2, 2, filledImage(60, 60, qRgba(0, 0, 0, 0)))
    {
        useRedBackground();
        patch_ = new KwRegion(&f_.model());
        patch_->setMask(leftHalfPatchMask());
        patch_->addToModel();
    }
    ~PreviewScene() { delete patch_; }

    /// A Patch's preview (its bounds and its clip region) or a dragged rectangle's.
    void showPreview(bool ofPatch)
    {
        f_.model().setPreviewRect(0, 0, 60, 60);
        if (ofPatch)
            f_.canvas().patchPreviewAvailableSlot(patch_);
    }
    /// Whether the preview shows at (12, 15), inside the Patch.
    bool previewShows() { return f_.grab().pixel(12, 15) == qRgb(255, 0, 0); }
    bool previewLeftNothing() { return !f_.model().previewRect() && f_.canvas().previewRegion().isEmpty(); }
    void click(QPointF at, QPointF dragTo)
    {
        f_.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        if (dragTo != at)
            f_.mouse(QEvent::MouseMove, dragTo, Qt::NoButton, Qt::LeftButton);
        f_.mouse(QEvent::MouseButtonRelease, dragTo, Qt::LeftButton, Qt::NoButton);
    }
    CanvasFixture& fixture() { return f_; }

private:
    CanvasFixture f_;
    KwRegion* patch_ = nullptr;
};

struct PreviewCase {
    const char* what;
    bool startsWithHand; // else with a tool that clears the preview on its press
    bool ends;
    std::function<void(PreviewScene&, PreviewProbeTool& clearing, PreviewProbeTool& hand)> act;
};

} // namespace

TEST(CanvasPreview, AClickAnotherToolOrAnotherTabRestoresTheMaskViewAndADragDoesNot)
{
    using Probe = PreviewProbeTool;
    const PreviewCase cases[] = {
        {"a click with a tool that clears on its press", false, true,
         [](PreviewScene& s, Probe&, Probe&) { s.click({40, 40}, {40, 40}); }},
        {"a click with the hand tool", true, true, [](PreviewScene& s, Probe&, Probe&) { s.click({40, 40}, {40, 40}); }},
        {"a drag with the hand tool", true, false, [](PreviewScene& s, Probe&, Probe&) { s.click({40, 40}, {30, 35}); }},
        {"another tool", true, true, [](PreviewScene&, Probe& clearing, Probe&) { clearing.selectToolSlot(); }},
        {"the hand tool while Space holds it", false, false,
         [](PreviewScene&, Probe&, Probe& hand) {
             KwTool::Hooks hooks;
             hooks.inToolSwitch = [] { return true; };
             KwTool::setHooks(hooks);
             hand.selectToolSlot();
             KwTool::setHooks({});
         }},
        {"the Source tab", true, true, [](PreviewScene& s, Probe&, Probe&) { s.fixture().canvas().viewTabChangedSlot(1); }},
        {"the Cut-out tab", true, true, [](PreviewScene& s, Probe&, Probe&) { s.fixture().canvas().viewTabChangedSlot(4); }},
    };
    for (const PreviewCase& c : cases) {
        for (const bool ofPatch : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (ofPatch ? ", a Patch's preview" : ", a rectangle's preview"));
            PreviewScene scene;
            Probe clearing(true);
            Probe hand(false);
            (c.startsWithHand ? hand : clearing).selectToolSlot();
            scene.showPreview(ofPatch);
            ASSERT_TRUE(scene.previewShows());

            c.act(scene, clearing, hand);

            if (c.ends) {
                EXPECT_TRUE(scene.previewLeftNothing());
                scene.fixture().canvas().viewTabChangedSlot(2);
                EXPECT_EQ(scene.fixture().grab().pixel(12, 15), kPreviewGrey) << "the mask view";
            } else {
                EXPECT_TRUE(scene.previewShows());
            }
        }
    }
}

} // namespace canvas_preview_test
