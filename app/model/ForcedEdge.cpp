/*
 * Carries forced edges to the engine: beginSession queues a select command that reads the edge's
 * rendered image, and endSession drops that image again. One file-wide flag records that an edge
 * was reshaped and stays set until setEdgesChanged(false) is called.
 */
#include "model/ForcedEdge.h"

#include "engine/SorvaneThread.h"
#include "model/KwModel.h"
#include "model/SvCmdSelect.h"

#include <QPen>

#include <algorithm>

namespace {
bool theEdgesChanged = false; // GUI thread only
} // namespace

ForcedEdge::ForcedEdge(KwModel* model, double x, double y, int width)
    : ArrowTarget(model), polygon_(QPointF(x, y), false), width_(width)
{
    model->addForcedEdge(this);
}

ForcedEdge::ForcedEdge(KwModel* model, const QVariantMap& map)
    : ArrowTarget(model), polygon_(map.value("poly_").toMap()),
      width_(std::clamp(map.value("width_").toInt(), kMinWidth, kMaxWidth))
{
}

QVariantMap ForcedEdge::toVariant() const
{
    return {{"type", int(ForcedEdgeType)}, {"poly_", polygon_.toVariant()}, {"width_", width_}};
}

ForcedEdge::~ForcedEdge()
{
    // Can run while the model itself is being destroyed, so the model takes its lists and active
    // pointers down before it deletes the edges.
    model()->forgetTarget(this); // also when deleted directly, no list keeps it
}

void ForcedEdge::activate()
{
    model()->setActiveRegion(nullptr, KwModel::Permanent);
    model()->setActiveForcedEdge(this);
}

void ForcedEdge::restartSession()
{
    setEdgesChanged(true);
}

bool ForcedEdge::isActive() const
{
    return model()->activeForcedEdge() == this;
}

void ForcedEdge::beginSession()
{
    submitCommand(new SvCmdSelect(model(), this));
}

void ForcedEdge::endSession()
{
    polygon_.takePixelState(); // the select command copied what it reads
}

const QImage& ForcedEdge::edgeImage()
{
    // The polyline is in image pixels, so at divisor 4 a pen 4 wide covers one workspace pixel.
    QPen pen(Qt::color1, model()->resolutionDivisor(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return polygon_.pixelState().image(polygon_, pen, Qt::NoBrush);
}

const std::vector<float>& ForcedEdge::workspacePoints()
{
    const QPolygonF& points = polygon_.points();
    const double d = model()->resolutionDivisor();
    // Reallocates only when the point count changes; the values are rewritten on each call. At
    // divisor 4 the point (10, 6) becomes 2.5, 1.5.
    if (points_.size() != std::size_t(points.size()) * 2)
        points_.assign(std::size_t(points.size()) * 2, 0.0f);
    for (qsizetype i = 0; i < points.size(); ++i) {
        points_[2 * i] = float(points[i].x() / d);
        points_[2 * i + 1] = float(points[i].y() / d);
    }
    // Refreshed only here, so widthF() lags behind setWidth until the next call of this method.
    widthF_ = float(width_);
    return points_;
}

void ForcedEdge::resubmitAll(KwModel* model)
{
    // Queued ahead of the edges' own commands; after them it would clear the flags they set.
    submitCommand(new SvCmdSelect(model, nullptr, SvPixelStatus::ForcedEdge, SvPixelStatus::Unassigned));
    for (ForcedEdge* edge : model->forcedEdges())
        edge->beginSession();
}

bool ForcedEdge::edgesChanged()
{
    return theEdgesChanged;
}

void ForcedEdge::setEdgesChanged(bool changed)
{
    theEdgesChanged = changed;
}
