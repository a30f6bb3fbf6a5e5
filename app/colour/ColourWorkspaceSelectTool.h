#pragma once
// The "Color Sampler": clicks in the image select the clicked colours in the colour workspace.

#include "canvas/KwTool.h"

#include <QColor>
#include <QCursor>
#include <QPointer>

class ColourWorkspace;
class QSlider;

/// Each left press sends the colour under the pointer and the held modifiers to the colour
/// display. Its options row holds a resolution slider that moves with the workspace's.
class ColourWorkspaceSelectTool : public KwTool {
    Q_OBJECT
public:
    /// Binds itself to the workspace (which may be null).
    ColourWorkspaceSelectTool(ColourWorkspace* workspace, ToolOptions* optionsBar, QWidget* menu,
        QActionGroup* group, QWidget* toolBar = nullptr);
    ~ColourWorkspaceSelectTool() override;

    ColourWorkspace* workspace() const { return workspace_; }
    /// The tool current when this one was activated, or null.
    KwTool* previousTool() const { return previous_; }
    QSlider* resolutionSlider() const { return slider_; }

    QCursor cursor() const override { return cursor_; }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void escapePressed() override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;
    bool isEnabled() const override { return true; }
    bool clearsColourHighlight() const override { return false; }

    /// The colour a press at image point (x, y) samples: opaque red without an image, none
    /// (invalid) outside it.
    static QColor sampledColour(double x, double y);

signals:
    void colourPicked(QColor colour, Qt::KeyboardModifiers modifiers);

private:
    QWidget* makeOptionsRow();

    QPointer<ColourWorkspace> workspace_;
    QPointer<KwTool> previous_;
    QCursor cursor_;
    QSlider* slider_ = nullptr;
};
