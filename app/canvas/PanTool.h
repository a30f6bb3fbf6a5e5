#pragma once

#include "canvas/EmptyToolOptions.h"
#include "canvas/KwTool.h"

#include <QPoint>

/// The hand: a left drag scrolls the view by the pointer's travel on screen. A spring tool:
/// the main window holds it while the Space bar is down and installs its return tool after.
class PanTool : public KwTool {
    Q_OBJECT
public:
    PanTool(QWidget* menu, QWidget* toolBar);
    ~PanTool() override;

    QCursor cursor() const override { return *current_; }
    /// The shared empty panel; never the tool's to delete.
    QWidget* optionsWidget() const override { return emptyToolOptionsWidget(); }
    ViewTabs viewTabs() const override { return 7; }
    bool clearsPreviewOnPress() const override { return false; }
    bool clearsColourHighlight() const override { return false; }
    KwTool* returnTool() const override { return returnTool_; }
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseReleased(QMouseEvent* event, double x, double y) override;
    void mouseDoubleClicked(QMouseEvent* event, double x, double y) override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;

signals:
    /// How far the view must scroll (the pointer's travel, reversed).
    void tellPan(QPoint distance);

private:
    void grab(QMouseEvent* event);
    void panTo(QPoint screen);
    void useCursor(const QCursor* cursor);

    QCursor openHand_;
    QCursor closedHand_;
    const QCursor* current_ = &openHand_;
    QPoint last_;
    QPointer<KwTool> returnTool_;
};
