#pragma once

#include "canvas/EmptyToolOptions.h"
#include "canvas/RectangleTool.h"
#include "model/ImageRectF.h"

class KwRegion;

/// "Preview Cut-out": a dragged rectangle, or a Patch, is rendered as a small cut-out that
/// the canvas shows in place of the mask until the next press. The rectangle is the model's
/// preview rectangle. The tool registers itself process-wide so a Patch can ask it for a
/// preview.
class TestRenderTool : public RectangleTool {
    Q_OBJECT
public:
    TestRenderTool(QWidget* menu, QWidget* toolBar);
    ~TestRenderTool() override;

    /// The preview tool alive, or null.
    static TestRenderTool* instance();

    /// Submits one cut-out of the rectangle (image coordinates) widened to whole workspace
    /// pixels; nothing without a positive width and height.
    void renderRect(const ImageRectF& bounds);
    /// Shows the Patch's bounds as the preview rectangle and submits one cut-out of the Patch.
    void renderRegion(KwRegion* region);

    /// The image is analysed (or its analysis waits) and holds Keep or Delete.
    bool isEnabled() const override;
    /// The shared empty panel; never the tool's to delete.
    QWidget* optionsWidget() const override { return emptyToolOptionsWidget(); }
    void newShape(double x, double y) override;
    /// Renders the rectangle after a drag; a click renders nothing.
    void finishShape(double x, double y) override;
    Rectangle* currentRectangle() override;
    /// A left press also ends the mini cut-out shown, so a click restores the mask view.
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void escapePressed() override;
    void activate(KwTool*) override { resetDragState(); }
    void deactivate(KwTool* next) override;
};
