/*
 * Draws an open polyline for the polygon tool base and hands the finished edge to the model.
 * newShape makes a ForcedEdge and currentPolygon exposes its points; then finishShape starts its
 * session and activates it, or abandonShape has the model delete it. edge_ is set only while a
 * shape is in progress, and the edge's destroyed signal is tied to abort for the same time.
 */
#include "canvas/ForcedEdgeTool.h"

#include "canvas/ParameterStack.h"
#include "model/ForcedEdge.h"
#include "model/KwModel.h"
#include "support/HelpLinks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpinBox>

namespace {

const QString kEdgeFeatherWidth = QStringLiteral("Feather Width");

QString tr(const char* text)
{
    return QCoreApplication::translate("ForcedEdgeTool", text);
}

QString helpText()
{
    return tr("<p>Use the Forced Edge Tool to add edges to an image.</p>"
              "<p>Where an edge has too little contrast to be found, draw a forced edge along it: masks "
              "grown with the Local and Global brushes stop at it, and the cut-out is feathered across it. "
              "Adjust the <b>Feather Width</b> to set how wide the blending across the edge is; it applies "
              "to all forced edges.</p>"
              "<p>A forced edge should touch other edges, so that no gap is left for a mask to flow "
              "through.</p>")
        + learnMoreLink(QStringLiteral("4-Tessaro_Tools/Force_Edge_Tool.htm"));
}

QPointer<QSpinBox> theToolWidth; // the forced-edge tool's row, GUI thread

} // namespace

QString ForcedEdgeTool::widthLabel()
{
    return tr("Feather Width") + QStringLiteral(": ");
}

QWidget* ForcedEdgeTool::buildWidthPanel(bool persist, ParameterStack** rows)
{
    auto* panel = new QWidget;
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new ParameterStack(Qt::Horizontal, 264);
    stack->group = QStringLiteral("ToolOptions/ForcedEdgeTool");
    stack->addParameter(kEdgeFeatherWidth, widthLabel(), ForcedEdge::kMinWidth, ForcedEdge::kMaxWidth, 3, QStringLiteral("px"), nullptr, nullptr, persist);
    stack->setParameterHelp(kEdgeFeatherWidth, tr("Width of feather blending across the forced edge"), QString());
    layout->addWidget(stack);
    layout->addWidget(new QWidget, 1);
    if (rows)
        *rows = stack;
    return panel;
}

ForcedEdgeTool::ForcedEdgeTool(QWidget* menu, QWidget* toolBar)
    : PolygonTool(QStringLiteral("Forced Edge Tool"), tr("Forced Edge Tool"),
          QIcon(QStringLiteral(":images/tool_mark_edge.png")), QStringLiteral("G"), helpText(), menu, toolBar)
{
    ParameterStack* rows = nullptr;
    setOptionsWidget(buildWidthPanel(true, &rows));
    rows_ = rows;
    // featherWidth() is static, so the spin box is published here; once the row is deleted the
    // QPointer is null and the width reads 3.
    theToolWidth = rows->parameter(kEdgeFeatherWidth);
    setEnabledSlot(); // the base constructor asked the base isEnabled
}

ForcedEdgeTool::~ForcedEdgeTool()
{
    abandonShape();
}

int ForcedEdgeTool::featherWidth()
{
    return theToolWidth ? theToolWidth->value() : 3;
}

void ForcedEdgeTool::newShape(double x, double y)
{
    abandonShape();
    edge_ = new ForcedEdge(KwModel::instance(), x, y, featherWidth());
    // If something else deletes the edge, edge_ is already null when destroyed arrives, so the
    // abort cannot delete it a second time.
    connect(edge_, &QObject::destroyed, this, &PolygonTool::abort);
}

ts::Polygon* ForcedEdgeTool::currentPolygon()
{
    return edge_ ? &edge_->polygon() : nullptr;
}

void ForcedEdgeTool::finishShape()
{
    ForcedEdge* edge = edge_;
    if (!edge)
        return;
    // Repeated end points go before the count, so that they cannot make up the two points an edge
    // needs.
    edge->polygon().dropRepeatedEndPoints();
    if (edge->polygon().points().size() < 2) {
        abandonShape();
        return;
    }
    // The tie to abort and edge_ go before the session starts; a later deletion of the finished
    // edge then no longer disturbs this tool.
    disconnect(edge, &QObject::destroyed, this, &PolygonTool::abort);
    edge_.clear();
    edge->beginSession();
    edge->activate();
}

void ForcedEdgeTool::abandonShape()
{
    ForcedEdge* edge = edge_;
    if (!edge)
        return;
    // Disconnecting before the deletion keeps destroyed from calling abort in the middle of this
    // method.
    disconnect(edge, &QObject::destroyed, this, &PolygonTool::abort);
    edge_.clear();
    KwModel::instance()->deleteForcedEdge(edge);
}
