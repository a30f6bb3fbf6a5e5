#pragma once

#include <QProxyStyle>

/// The application's style around Fusion: pixmap slider handles, layouts 4 px tighter, tool
/// button menus twice as fast, sliders that jump to a left or middle click, tool tips over
/// inactive windows, and every menu hooked to the tip window's hover help.
class TsAppStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Wraps `base` (owned); Fusion when null.
    explicit TsAppStyle(QStyle* base = nullptr);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
        QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
        SubControl sub, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
        Qt::Orientation orientation, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;

    /// The handle image for a slider of `orientation`.
    static QPixmap handlePixmap(Qt::Orientation orientation);
};
