#pragma once

#include "canvas/KwTool.h"

class ParameterStack;

/// Fills small holes: a click on a masked pixel submits one despeckle of that pixel's class
/// with the tool's "Strength" (1..20) as the largest hole. The strength is process-wide: the
/// tool's row while it exists, a stored value (3 at first) otherwise.
class CleanTool : public KwTool {
    Q_OBJECT
public:
    CleanTool(QWidget* menu, QWidget* toolBar);
    ~CleanTool() override;

    static int strength();
    /// Sets the row (which clamps to its range) or, without one, stores the value clamped
    /// to 1..20.
    static void setStrength(int strength);
    /// The row of the tool alive, or null.
    static ParameterStack* strengthRows();

    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void activate(KwTool*) override { resetDragState(); }
    void deactivate(KwTool*) override { resetDragState(); }

private:
    QWidget* buildOptions();

    QString rowLabel_;
};
