/*
 * Collects brushing in stroke_ and turns it into a BrushRegion. newStroke makes the KwBrushing or
 * continues the one in hand, stroke lends it out, and finishStroke passes it to the region's
 * sub-session, after which the tool no longer owns it. A press without a source image is ignored.
 */
#include "canvas/RegionBrushTool.h"

#include "canvas/PatchToolHelp.h"
#include "model/BrushRegion.h"
#include "model/KwModel.h"

#include <QPointer>

RegionBrushTool::RegionBrushTool(QWidget* menu, QWidget* toolBar)
    : BrushingTool(QStringLiteral("Patch Brush"), tr("Patch Brush"),
          QIcon(QStringLiteral(":images/tool_region_exact.png")), QStringLiteral("U"),
          patchToolHelp(tr("<p>Use Patches where difficult mask selection and complex blending requirements are "
                           "needed. Patch Brush creates an unconstrained Patch by &lsquo;painting&rsquo; an area in "
                           "the image.</p>")),
          menu, toolBar)
{
    joinBrushPanel();
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

RegionBrushTool::~RegionBrushTool()
{
    dropStroke();
}

void RegionBrushTool::mousePressed(QMouseEvent* event, double x, double y)
{
    if (KwModel::instance()->sourceImage())
        BrushingTool::mousePressed(event, x, y);
}

QWidget* RegionBrushTool::extraOptionsWidget()
{
    return new QWidget;
}

Brushing* RegionBrushTool::newStroke(double, double)
{
    // A stroke still in hand is ended and its brushing returned again, so the tool keeps a single
    // KwBrushing.
    if (stroke_)
        stroke_->brushing().endStroke();
    else
        stroke_ = std::make_unique<KwBrushing>(QColor(0, 0, 0, 0));
    return &stroke_->brushing();
}

Brushing* RegionBrushTool::stroke() const
{
    return stroke_ ? &stroke_->brushing() : nullptr;
}

void RegionBrushTool::finishStroke()
{
    // Taken out of stroke_ at once, so stroke() is already null during the calls below and an
    // early return frees the stroke.
    std::unique_ptr<KwBrushing> finished = std::move(stroke_);
    if (!finished)
        return;
    const ImageRectF bounds = finished->brushing().bounds();
    if (bounds.width <= 0 || bounds.height <= 0)
        return; // the stroke goes
    // The region is built while finished still owns the brushing, because release() then empties
    // finished.
    QPointer<BrushRegion> region = new BrushRegion(KwModel::instance(), finished->brushing());
    region->beginSubSession(finished.release()); // the command takes the stroke
    if (region) // an idle queue may have ended it already
        emit userCreatedRegion(region);
}

void RegionBrushTool::dropStroke()
{
    // Does nothing when finishStroke has already taken the stroke.
    stroke_.reset();
}
