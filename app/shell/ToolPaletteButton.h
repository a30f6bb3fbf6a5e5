#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>

/// The tool palette's button. A second action, when set, fires on a second click that comes
/// within the double-click interval; a button holding several actions draws a small
/// drop-down triangle in its corner.
class ToolPaletteButton : public QToolButton {
public:
    explicit ToolPaletteButton(QWidget* parent = nullptr);

    void setSecondAction(QAction* action) { secondAction_ = action; }
    QAction* secondAction() const { return secondAction_; }
    /// The style hint's double-click interval, 400 ms when it reports 0.
    static int doubleClickInterval();

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    void drawDropMarker(QPainter& painter);

    QPointer<QAction> secondAction_;
    QElapsedTimer lastClick_;
};
