#pragma once

#include "canvas/ParameterStack.h"
#include "canvas/PolygonTool.h"
#include "model/ForcedEdge.h"

#include <QPointer>


/// Draws forced edges: open polylines whose pixels stop Local and Global strokes and across
/// which the cut-out blends over the feather width. Finishing submits the edge's select
/// command and makes it the active forced edge.
class ForcedEdgeTool : public PolygonTool {
    Q_OBJECT
public:
    explicit ForcedEdgeTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~ForcedEdgeTool() override;

    /// The "Feather Width" of this tool's row; 3 while no forced-edge tool exists.
    static int featherWidth();
    /// The width panel: one "Feather Width" row (2..16 px, default 3) in the group
    /// "ToolOptions/ForcedEdgeTool", then a stretch. Only the forced-edge tool's row writes
    /// the stored value back, so the key has one writer.
    static QWidget* buildWidthPanel(bool persist, ParameterStack** rows);
    /// The row's label: the translated "Feather Width" and ": ".
    static QString widthLabel();

    ParameterStack* widthRows() const { return rows_; }
    ForcedEdge* edgeInProgress() const { return edge_; }

    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void newShape(double x, double y) override;
    ts::Polygon* currentPolygon() override;
    void finishShape() override;
    void abandonShape() override;

private:
    QPointer<ForcedEdge> edge_;
    QPointer<ParameterStack> rows_;
};
