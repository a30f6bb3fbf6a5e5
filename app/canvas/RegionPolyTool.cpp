/*
 * Builds a polygon Patch corner by corner and hands it over once it is complete. newShape makes
 * the PolyRegion that region_ guards, currentPolygon lends out its polygon, and finishShape either
 * begins the sub-session or has the model delete the Patch. Finishing, abandoning and a deletion
 * by the model go through letGo, which cuts the tie to the Patch first.
 */
#include "canvas/RegionPolyTool.h"

#include "canvas/EmptyToolOptions.h"
#include "canvas/PatchToolHelp.h"
#include "model/KwModel.h"

namespace {
RegionPolyTool* theTool = nullptr; // GUI thread
} // namespace

RegionPolyTool::RegionPolyTool(QWidget* menu, QWidget* toolBar)
    : PolygonTool(QStringLiteral("Polygon Patch"), tr("Polygon Patch"),
          QIcon(QStringLiteral(":images/tool_region_poly.png")), QStringLiteral("P"),
          patchToolHelp(tr("<p>Use Patches where difficult mask selection and complex blending requirements are "
                           "needed. Polygon Patch creates a polygonal patch in the image.</p>")),
          menu, toolBar)
{
    theTool = this;
    connect(KwModel::instance(), &KwModel::regionDeleting, this, &RegionPolyTool::regionDeletingSlot);
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

RegionPolyTool::~RegionPolyTool()
{
    abandonShape();
    if (theTool == this)
        theTool = nullptr;
}

RegionPolyTool* RegionPolyTool::instance()
{
    return theTool;
}

QWidget* RegionPolyTool::optionsWidget() const
{
    return emptyToolOptionsWidget();
}

ShapePaintMode RegionPolyTool::targetDrawStyle(ArrowTarget* target) const
{
    return target && target == region_.data() ? ShapeDrawing : ShapePlain;
}

void RegionPolyTool::newShape(double x, double y)
{
    abandonShape();
    KwModel* model = KwModel::instance();
    if (!model->sourceImage())
        return;
    region_ = new PolyRegion(model, x, y);
    connect(region_, &QObject::destroyed, this, &PolygonTool::abort);
}

ts::Polygon* RegionPolyTool::currentPolygon()
{
    return region_ ? &region_->polygon() : nullptr;
}

PolyRegion* RegionPolyTool::letGo()
{
    PolyRegion* region = region_.data();
    // Without the disconnect, the Patch's later destruction would abort whatever polygon the tool
    // has in hand by then.
    if (region)
        disconnect(region, &QObject::destroyed, this, &PolygonTool::abort);
    region_.clear();
    return region;
}

void RegionPolyTool::finishShape()
{
    if (!region_)
        return;
    region_->polygon().dropRepeatedEndPoints();
    if (region_->polygon().points().size() <= 2) {
        abandonShape();
        return;
    }
    // The tool lets go before the sub-session begins, so a Patch that ends in there no longer
    // reaches abort. The local QPointer turns null in that case.
    QPointer<PolyRegion> region = letGo();
    region->beginSubSession();
    if (region) // an idle queue may have ended it already
        emit userCreatedRegion(region);
}

void RegionPolyTool::abandonShape()
{
    if (PolyRegion* region = letGo())
        KwModel::instance()->deleteRegion(region);
}

void RegionPolyTool::regionDeletingSlot(KwRegion* region)
{
    if (region && region == region_.data()) {
        // region_ is null by the time abort runs, so an abandonShape from there cannot ask the
        // model to delete the same Patch again.
        letGo();
        abort();
    }
}
