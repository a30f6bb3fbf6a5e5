#pragma once

#include "canvas/KwTool.h"

class Brushing;
class ParameterStack;
class QSlider;
class QSpinBox;
class QStackedWidget;

/// A tool that paints one brush stroke per press, drag and release and owns the brush
/// options every brush shares: size (with tablet pressure) and strength. The shared panel
/// has one owner (this class's process-wide state); brushes reach its widgets through
/// guarded pointers, so a brush outliving the panel reads the defaults.
class BrushingTool : public KwTool {
    Q_OBJECT
public:
    BrushingTool(const QString& name, const QString& displayName, const QIcon& icon, const QString& shortcut,
        const QString& helpHtml, QWidget* menu, QWidget* toolBar);
    /// The last brush to go deletes the shared panel.
    ~BrushingTool() override;

    /// Diameter in image pixels: 10 without a panel, the spin box value, or with pressure
    /// seen in this stroke max(1, ceil(value x pressure)).
    static int brushSize();
    /// Sets the spin box (it clamps to 1..400) and asks the canvas to redraw the outline.
    static void setBrushSize(int size);
    /// The "Strength" row, 0 without a panel.
    static int brushStrength();
    /// The canvas records the pen pressure (0..1) of the stroke in progress.
    static void setTabletPressure(double pressure);
    static bool pressureSeen();
    /// The shared panel, its size widgets and rows; null when no brush exists.
    static QWidget* brushPanel();
    static QSpinBox* sizeSpinBox();
    static QSlider* sizeSlider();
    static ParameterStack* brushRows();
    static QStackedWidget* extraOptionsStack();
    /// The learn-more link of the brush help page, ending every brush help text.
    static QString brushHelpLink();

    QWidget* optionsWidget() const override { return brushPanel(); }
    bool isBrush() const override { return true; }
    QCursor cursor() const override;
    bool isEnabled() const override { return true; }
    void mousePressed(QMouseEvent* event, double x, double y) override;
    void mouseMoved(QMouseEvent* event, double x, double y) override;
    void mouseReleased(QMouseEvent* event, double x, double y) override;
    void mouseDoubleClicked(QMouseEvent* event, double x, double y) override;
    void escapePressed() override;
    void activate(KwTool* previous) override;
    void deactivate(KwTool* next) override;

    virtual QWidget* extraOptionsWidget() = 0;
    /// The stroke to paint into for a stroke starting at (x, y); the tool keeps it.
    virtual Brushing* newStroke(double x, double y) = 0;
    /// Hands the finished stroke on.
    virtual void finishStroke() = 0;
    virtual bool usesStrength() const { return true; }
    /// The stroke in progress, or null.
    virtual Brushing* stroke() const = 0;
    /// Deletes an unfinished stroke (deactivation).
    virtual void dropStroke() = 0;

signals:
    void brushSizeSliderMoved();

public slots:
    void increaseBrushSizeSlot();
    void decreaseBrushSizeSlot();
    void syncBrushSizeToSlider(int size);
    void syncBrushSizeFromSlider(int position);

protected:
    /// Builds the shared panel on the first call and adds this brush's page; subclasses
    /// call it at the end of their constructor (it calls extraOptionsWidget).
    void joinBrushPanel();

private:
    void buildBrushPanel();
    QPointer<QWidget> page_; ///< this brush's page in the extra-options stack
};
