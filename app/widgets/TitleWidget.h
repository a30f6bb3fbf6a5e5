#pragma once

#include <QWidget>

class QLabel;
class TitleButton;

/// The cyan title bar a sub-window shows while docked: a centred white title and a close
/// button.
class TitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit TitleWidget(QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    TitleButton* button() const { return button_; }

    static constexpr QRgb kColour = 0xff00bdf2; // RGB(0, 189, 242)

private:
    QLabel* label_;
    TitleButton* button_;
};
