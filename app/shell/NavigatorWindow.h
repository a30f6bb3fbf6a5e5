#pragma once

#include "model/ImageRectF.h"
#include "widgets/KwSubWindow.h"

#include <QRectF>

class Navigator;
class QDoubleSpinBox;
class Slider;

/// The "Navigator" panel: the thumbnail with the view box, a zoom percentage box and a
/// logarithmic zoom slider (−25..25 for 6.25 % .. 1600 %) with nudge buttons.
class NavigatorWindow : public KwSubWindow {
    Q_OBJECT
public:
    NavigatorWindow(QWidget* parent, QMenu* menu, const QString& shortcutText);

    bool isFreeFloating() const override { return false; }

    Navigator* navigator() const { return navigator_; }
    QDoubleSpinBox* zoomBox() const { return box_; }
    Slider* zoomSlider() const { return slider_; }
    bool zoomInPossible() const { return zoomInPossible_; }
    bool zoomOutPossible() const { return zoomOutPossible_; }

    /// Percentage of slider value v: 10^(2 + v × 0.04 × log10(16)).
    static double percentOfSlider(int v);
    /// The slider value nearest to a percentage.
    static int sliderOfPercent(double percent);

signals:
    void requestZoomTo(qreal zoom);
    void zoomInEnabled(bool enabled);
    void zoomOutEnabled(bool enabled);
    void zoomSliderChange(int value);

public slots:
    void setRectSlot(QRectF rect, qreal zoom);
    void zoomInSlot();
    void zoomOutSlot();
    void syncBoxFromSliderSlot(int value);

private slots:
    void syncSliderFromBoxSlot(double percent);
    void zoomChangedSlot(double percent);

private:
    void stepZoom(double factor, double limit);

    Navigator* navigator_;
    QDoubleSpinBox* box_;
    Slider* slider_;
    bool zoomInPossible_ = true;
    bool zoomOutPossible_ = true;
};
