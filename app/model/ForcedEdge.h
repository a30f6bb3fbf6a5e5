#pragma once

#include "model/ArrowTarget.h"
#include "model/Polygon.h"

#include <QImage>

#include <vector>

/// An open polyline whose pixels carry the ForcedEdge flag, so Local and Global strokes do
/// not flood across it, and across which mask generation blends over its width. Appends
/// itself to the model's forced edges. GUI thread.
class ForcedEdge : public ArrowTarget {
    Q_OBJECT
public:
    /// The polyline starts at image point (x, y); width is the feather width in image pixels.
    ForcedEdge(KwModel* model, double x, double y, int width);
    /// The feather widths the tools offer; a stored width is brought into them.
    static constexpr int kMinWidth = 2;
    static constexpr int kMaxWidth = 16;

    /// From a project's forced-edge map ("poly_", "width_", clamped to kMinWidth..kMaxWidth);
    /// not added to the model.
    ForcedEdge(KwModel* model, const QVariantMap& map);
    ~ForcedEdge() override;

    /// {"type": 3, "poly_": the polyline's map, "width_": the width}.
    QVariantMap toVariant() const override;

    ts::Polygon& polygon() { return polygon_; }
    int width() const { return width_; }
    void setWidth(int width) { width_ = width; }

    Shape* shape() override { return &polygon_; }
    ForcedEdge* asForcedEdge() override { return this; }
    bool isForcedEdge() const override { return true; }
    /// No active Patch; this edge active.
    void activate() override;
    /// Marks the forced edges as changed; the marks are redone by resubmitAll.
    void restartSession() override;
    bool isActive() const override;
    /// Submits the select command that flags the edge's pixels.
    void beginSession() override;
    /// Drops the rendered edge image; it is rendered again on next use.
    void endSession();

    /// The status image the select command reads: the polyline drawn one workspace pixel
    /// wide (round caps and joins), placed at its workspace offset; null when it covers no pixel.
    const QImage& edgeImage();
    /// The polyline in workspace pixels, x then y per point, refreshed on every call.
    const std::vector<float>& workspacePoints();
    float widthF() const { return widthF_; }

    /// Clears every forced-edge flag, then submits every edge's select command in list order.
    static void resubmitAll(KwModel* model);
    /// Set when an edge was reshaped; whoever resubmits clears it.
    static bool edgesChanged();
    static void setEdgesChanged(bool changed);

private:
    ts::Polygon polygon_;
    int width_;
    std::vector<float> points_;
    float widthF_ = 0.0f;
};
