#pragma once

#include "canvas/BrushingTool.h"
#include "model/KwBrushing.h"

#include <QAction> // KwTool.h holds guarded pointers to both
#include <QWidget>

#include <memory>

/// "Patch Brush" (U): paints a Patch; a stroke with width and height becomes a brush Patch
/// whose sub-session command takes the stroke over.
class RegionBrushTool : public BrushingTool {
    Q_OBJECT
public:
    explicit RegionBrushTool(QWidget* menu = nullptr, QWidget* toolBar = nullptr);
    ~RegionBrushTool() override;

    /// Without an image a press makes nothing.
    void mousePressed(QMouseEvent* event, double x, double y) override;
    QColor cursorColour() const override { return QColor(0, 0, 0); }
    bool usesStrength() const override { return false; }
    QWidget* extraOptionsWidget() override;
    Brushing* newStroke(double x, double y) override;
    void finishStroke() override;
    Brushing* stroke() const override;
    void dropStroke() override;

private:
    std::unique_ptr<KwBrushing> stroke_; ///< listed in the model's strokes, so the canvas draws it
};
