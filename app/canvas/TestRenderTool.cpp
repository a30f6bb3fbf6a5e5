/*
 * Renders a small cut-out of a dragged rectangle or of a Patch. The rectangle lives in the model,
 * not here: a left press clears the old one, newShape sets a new one, the drag moves its corner
 * and finishShape passes it to renderRect. renderRegion skips the drag and sets the rectangle from
 * the Patch's bounds. Both routes end in an SvCmdGenerateMask, and the rectangle stays until a
 * press, Escape or a tool change clears it.
 */
#include "canvas/TestRenderTool.h"

#include "canvas/ViewToolSupport.h"
#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/KwRegion.h"
#include "model/KwStatusArray.h"
#include "model/Rectangle.h"
#include "model/SegmentationStuff.h"
#include "model/SvCmdGenerateMask.h"
#include "support/HelpLinks.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

TestRenderTool* theRenderTool = nullptr; // GUI thread only
constexpr int kKeepOrDelete = 2 | 4;

QString previewHelp()
{
    return QCoreApplication::translate("TestRenderTool",
               "<p>Preview part of the image as it will appear when the final cut-out is made.</p><p>Click and "
               "drag the tool over an area to preview. A test render (a &lsquo;mini cut-out&rsquo;) will appear in "
               "place of the selection. Click on the image or select a different tool to restore the mask "
               "view.</p><p>Using the <b>Preview Cut-out</b> tool is a great way of testing and editing masks and "
               "edge blending as you go.</p>") +
           QCoreApplication::translate("TestRenderTool",
               "<p>You can also right click a previously made <b>Patch</b> and select <b>Preview Cut-out</b> and the "
               "area under the <b>Patch</b> will be cut-out.</p>") +
           learnMoreLink(QStringLiteral("2-Using_Tessaro/Making_the_Cut-out.htm"));
}

} // namespace

TestRenderTool::TestRenderTool(QWidget* menu, QWidget* toolBar)
    : RectangleTool(QStringLiteral("Preview Cut-out"),
          QCoreApplication::translate("TestRenderTool", "Preview Cut-out"),
          viewtools::toolIcon(QStringLiteral(":images/tool_mark_preview.png")), QStringLiteral("T"), previewHelp(),
          menu, toolBar)
{
    theRenderTool = this;
    KwModel* model = KwModel::instance();
    connect(model->statusArray(), &KwStatusArray::statusesPresentChanged, this, &KwTool::setEnabledSlot);
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

TestRenderTool::~TestRenderTool()
{
    // The newest tool is the registered one, so an older tool that ends later must not clear its
    // entry.
    if (theRenderTool == this)
        theRenderTool = nullptr;
}

TestRenderTool* TestRenderTool::instance()
{
    return theRenderTool;
}

bool TestRenderTool::isEnabled() const
{
    KwModel* model = KwModel::instance();
    const SegmentationStuff* image = model->segmentation();
    // The present classes form a bit set: an image holding only Blend gives 8 & 6 = 0 and leaves
    // the tool disabled.
    return (image->hasSegmentation() || image->pendingAnalysis()) && (model->statusesPresent() & kKeepOrDelete);
}

void TestRenderTool::renderRect(const ImageRectF& bounds)
{
    if (!bounds.hasArea())
        return;
    KwModel* model = KwModel::instance();
    ImageRectF workspace = model->imageToWorkspaceRect(bounds);
    // With two image pixels to one workspace pixel, x from 101 to 203 becomes 50.5 to 101.5,
    // widens to 50 to 102 and returns as 100 to 204.
    workspace.alignToPixels();
    // The command takes image coordinates: whole workspace pixels scaled back stay whole.
    const ImageRectF snapped = model->workspaceToImageRect(workspace);
    submitCommand(new SvCmdGenerateMask(model, &snapped));
}

void TestRenderTool::renderRegion(KwRegion* region)
{
    if (!region)
        return;
    KwModel* model = KwModel::instance();
    const ImageRectF bounds = region->bounds();
    // The rectangle and the signal go out before the command, and also for a Patch without area,
    // which then submits nothing.
    model->setPreviewRect(bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height);
    emit model->patchPreviewAvailable(region);
    if (bounds.hasArea())
        submitCommand(new SvCmdGenerateMask(model, region));
}

void TestRenderTool::newShape(double x, double y)
{
    // Starts with both corners on the pressed point; the drag then moves one of them.
    KwModel::instance()->setPreviewRect(x, y, x, y);
}

Rectangle* TestRenderTool::currentRectangle()
{
    // The model owns the preview rectangle and lends it out read-only for painting; the
    // tool that made it drags its corner.
    return const_cast<Rectangle*>(KwModel::instance()->previewRect());
}

void TestRenderTool::finishShape(double x, double y)
{
    Rectangle* rectangle = currentRectangle();
    if (previousDragState() != Dragging || !rectangle)
        return; // a click renders nothing; its press already dropped the preview
    rectangle->setCorner(QPointF(x, y));
    renderRect(rectangle->rect());
}

void TestRenderTool::mousePressed(QMouseEvent* event, double x, double y)
{
    // The canvas drops a Patch's preview on the press; a rectangle's has no Patch to go with.
    if (event->button() == Qt::LeftButton)
        KwModel::instance()->clearPreviewRect();
    // Must follow the clearing: done the other way round, a rectangle started by this press would
    // be wiped at once.
    RectangleTool::mousePressed(event, x, y);
}

void TestRenderTool::escapePressed()
{
    KwModel* model = KwModel::instance();
    // The first Escape takes the preview away; only with none left does the key get the general
    // handling.
    if (!model->previewRect()) {
        KwTool::escapePressed();
        return;
    }
    resetDragState();
    model->clearPreviewRect();
}

void TestRenderTool::deactivate(KwTool*)
{
    // A temporary tool switch keeps the rectangle, but the drag state is reset either way, so
    // coming back never resumes a half-finished drag.
    if (!KwTool::inToolSwitch()) // Space pans around the preview
        KwModel::instance()->clearPreviewRect();
    resetDragState();
}
