#pragma once

#include "canvas/RectangleTool.h"
#include "model/ImageRectF.h"

#include <QCursor>
#include <QPointer>

class QKeyEvent;

/// The magnifier: a click zooms in, an Alt click zooms out, a dragged marquee zooms to its
/// rectangle (the model's zoom rectangle). The options bar offers "Actual Pixels" and "Fit
/// Screen". A spring tool like the hand: it remembers the tool it was entered from. While
/// the navigator says no further zoom is possible the cursor is "unavailable" and that
/// direction does nothing.
class ZoomTool : public RectangleTool {
    Q_OBJECT
public:
    ZoomTool(QWidget* menu, QWidget* toolBar);
    ~ZoomTool() override;

    QCursor cursor() const override { return *current_; }
    /// Which of the three cursors is current (tests).
    enum class Cursor { ZoomIn, ZoomOut, Unavailable };
    Cursor currentCursor() const;
    /// The last value the navigator reported for its slider.
    int zoomSliderValue() const { return sliderValue_; }

    ViewTabs viewTabs() const override { return 7; }
    bool clearsPreviewOnPress() const override { return false; }
    bool clearsColourHighlight() const override { return false; }
    KwTool* returnTool() const override { return returnTool_; }
    ShapePaintMode targetDrawStyle(ArrowTarget* target) const override;

    void newShape(double x, double y) override;
    void finishShape(double x, double y) override;
    Rectangle* currentRectangle() override;

    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseReleased(QMouseEvent* event, double x, double y) override;
    void mouseDoubleClicked(QMouseEvent* event, double x, double y) override;
    void keyEvent(QKeyEvent* event) override;
    void escapePressed() override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;

signals:
    void zoomToRectSignal(ImageRectF rect);
    void zoomInSignal();
    void zoomOutSignal();
    void actualPixelsSignal();
    void fitScreenSignal();
    /// Declared for the navigator's connection; the tool has no slider and never sends it.
    void zoomSliderChanged(int value);

public slots:
    void zoomInEnabledSlot(bool enabled);
    void zoomOutEnabledSlot(bool enabled);
    void setZoomSliderValue(int value) { sliderValue_ = value; }

private:
    QWidget* buildOptions();
    /// The cursor for the Alt state; unchanged while a marquee gesture runs.
    void chooseCursor(bool alt);
    void useCursor(const QCursor* cursor);
    /// Ends a marquee gesture: no zoom rectangle, drag state idle.
    void dropMarquee();

    QCursor zoomIn_;
    QCursor zoomOut_;
    QCursor unavailable_;
    const QCursor* current_ = &zoomIn_;
    bool zoomInEnabled_ = true;
    bool zoomOutEnabled_ = true;
    // Set by a press under the zoom-in cursor until its release: only that release zooms,
    // and Alt leaves the cursor alone meanwhile.
    bool marquee_ = false;
    bool alt_ = false; // as the last mouse or Alt key event had it
    int sliderValue_ = 0;
    QPointer<KwTool> returnTool_;
};
