#pragma once

#include "canvas/KwTool.h"
#include "canvas/ParameterStack.h"

#include "model/ArrowTarget.h"
#include "model/ImageRectF.h"
#include "model/ShapeHit.h"

#include <QAction> // KwTool.h holds guarded pointers to both
#include <QPointer>
#include <QWidget>

#include <optional>


/// The "Select Tool": activates, moves and reshapes Patches and forced edges by their
/// handles, zooms to the active one on double click and shows the active forced edge's
/// feather width. It is the default tool.
class ArrowTool : public KwTool {
    Q_OBJECT
public:
    /// A shape's hit with the target it belongs to (none: no hit).
    struct TargetHit {
        ShapeHit hit;
        QPointer<ArrowTarget> target;
    };

    explicit ArrowTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~ArrowTool() override;

    /// The active target's handle or outline first, then the first handle or outline of the
    /// other targets in the model's order, then the active target's inside, then the last
    /// target that answered at all.
    static TargetHit hitTest(const QPointF& p);

    ParameterStack* widthRows() const { return rows_; }
    QWidget* widthPanel() const { return optionsWidget(); }
    /// The drag in progress, if any.
    const std::optional<TargetHit>& dragInProgress() const { return drag_; }

    QCursor cursor() const override { return cursor_; }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseReleased(QMouseEvent* event, double x, double y) override;
    void mouseDoubleClicked(QMouseEvent* event, double x, double y) override;
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;
    void activate(KwTool* previous) override;
    /// Re-marks every forced edge when one was reshaped.
    void deactivate(KwTool* next) override;

signals:
    void zoomToRectSignal(ImageRectF rect);

public slots:
    /// The canvas's right click: activates the target there, or none. Works whichever tool
    /// is current.
    void activateArrowTargetAtSlot(ImagePointF point);
    /// The row's value: the active forced edge's width.
    void forcedEdgeWidthChangedSlot(int width);

private:
    void endDrag(const QPointF& p);
    void updateCursor(const TargetHit& hit, bool pressed);
    void setCursorShape(Qt::CursorShape shape);
    void updateWidthPanel();

    QCursor cursor_{Qt::ArrowCursor};
    std::optional<TargetHit> drag_;
    QPointer<ParameterStack> rows_;
};
