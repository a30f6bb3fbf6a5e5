#pragma once

#include <QWidget>

class QHBoxLayout;
class QIcon;
class QSlider;
class QToolButton;

/// A horizontal slider with optional nudge buttons at its ends: [down][slider][up]. A nudge
/// asks its owner through requestNudgeUp/Down when someone listens, else it steps the slider.
class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    /// Replaces any nudge buttons by a down button first and an up button last.
    void setupNudgeButtons(const QIcon& downIcon, const QIcon& upIcon);
    void setToolTips(const QString& sliderTip, const QString& downTip, const QString& upTip);
    QToolButton* downButton() const { return downButton_; }
    QToolButton* upButton() const { return upButton_; }

signals:
    void requestNudgeUp();
    void requestNudgeDown();

private slots:
    void nudgeUp();
    void nudgeDown();

private:
    QToolButton* makeButton(const QIcon& icon, void (Slider::*nudge)());
    void nudge(int direction);

    QHBoxLayout* layout_;
    QSlider* slider_;
    QToolButton* downButton_ = nullptr;
    QToolButton* upButton_ = nullptr;
};
