#pragma once

#include "canvas/KwTool.h"

/// A one-shot picker: one left press inside the image picks the workspace colour there and
/// installs the tool it interrupted. Its creator names it and takes the colour.
class PipetteTool : public KwTool {
    Q_OBJECT
public:
    PipetteTool(const QString& name, const QString& displayName, QWidget* menu = nullptr,
        QWidget* toolBar = nullptr);
    ~PipetteTool() override;

    QCursor cursor() const override { return cursor_; }
    ViewTabs viewTabs() const override { return 2; }
    ShapePaintMode targetDrawStyle(ArrowTarget*) const override { return ShapePlain; }
    /// The tool a press or Escape installs.
    KwTool* interruptedTool() const { return returnTo_; }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void escapePressed() override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;

signals:
    void pipetteToolColourSelected(QColor colour);
    void pipetteToolSelected(bool selected);

private:
    QCursor cursor_;
    QPointer<KwTool> returnTo_;
};
