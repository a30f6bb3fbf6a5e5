/*
 * Drags out a rectangle Patch and hands it over when the drag ends. newShape creates the
 * RectRegion, currentRectangle lends its rectangle out for the drag, and finishShape begins the
 * sub-session or deletes a Patch without area. Until then region_ marks the Patch as unfinished,
 * and Escape, a tool change or the tool's end discards it through dropRegion.
 */
#include "canvas/RegionRectTool.h"

#include "canvas/EmptyToolOptions.h"
#include "canvas/PatchToolHelp.h"
#include "model/KwModel.h"

RegionRectTool::RegionRectTool(QWidget* menu, QWidget* toolBar)
    : RectangleTool(QStringLiteral("Rectangle Patch"), tr("Rectangle Patch"),
          QIcon(QStringLiteral(":images/tool_region_rect.png")), QStringLiteral("R"),
          patchToolHelp(tr("<p>Use Patches where difficult mask selection and complex blending requirements are "
                           "needed. Rectangle Patch creates a rectangular patch in the image.</p>")),
          menu, toolBar)
{
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

RegionRectTool::~RegionRectTool()
{
    dropRegion();
}

QWidget* RegionRectTool::optionsWidget() const
{
    return emptyToolOptionsWidget();
}

ShapePaintMode RegionRectTool::targetDrawStyle(ArrowTarget* target) const
{
    return target && target == region_.data() ? ShapeDrawing : ShapePlain;
}

void RegionRectTool::newShape(double x, double y)
{
    KwModel* model = KwModel::instance();
    // Runs before the image check, so a leftover Patch goes even when no new one can be made.
    dropRegion();
    if (model->sourceImage())
        region_ = new RectRegion(model, x, y);
}

Rectangle* RegionRectTool::currentRectangle()
{
    return region_ ? &region_->rectangle() : nullptr;
}

void RegionRectTool::finishShape(double x, double y)
{
    QPointer<RectRegion> region = region_;
    // Cleared before the sub-session begins: anything that calls dropRegion from there finds
    // nothing and leaves the finished Patch alone.
    region_.clear();
    if (!region) // a click without a drag
        return;
    region->rectangle().setCorner(QPointF(x, y));
    const QRectF r = region->rectangle().rect();
    // Both sides must be positive: a drag from (10, 10) to (50, 10) has height 0 and its Patch is
    // deleted.
    if (r.width() > 0 && r.height() > 0) {
        region->beginSubSession();
        if (region) // an idle queue may have ended it already
            emit userCreatedRegion(region);
    } else {
        KwModel::instance()->deleteRegion(region);
    }
}

void RegionRectTool::escapePressed()
{
    if (!region_) {
        KwTool::escapePressed();
        return;
    }
    resetDragState();
    dropRegion();
}

void RegionRectTool::activate(KwTool*)
{
    resetDragState();
}

void RegionRectTool::deactivate(KwTool*)
{
    resetDragState();
    dropRegion();
}

void RegionRectTool::dropRegion()
{
    if (RectRegion* region = region_.data()) {
        region_.clear();
        KwModel::instance()->deleteRegion(region);
    }
}
