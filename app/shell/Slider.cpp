/*
 * Puts a slider in a row and, once setupNudgeButtons has run, a tool button at each end. A click
 * runs nudgeUp or nudgeDown, which either emits the request signal or moves the slider itself,
 * never both.
 */
#include "Slider.h"

#include <QHBoxLayout>
#include <QMetaMethod>
#include <QSlider>
#include <QToolButton>

Slider::Slider(QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout(this))
    , slider_(new QSlider(Qt::Horizontal, this))
{
    layout_->setObjectName(QStringLiteral("Slider::layout_"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(slider_, 1);
}

QToolButton* Slider::makeButton(const QIcon& icon, void (Slider::*nudge)())
{
    auto* button = new QToolButton(this);
    button->setIcon(icon);
    connect(button, &QToolButton::clicked, this, nudge);
    return button;
}

void Slider::setupNudgeButtons(const QIcon& downIcon, const QIcon& upIcon)
{
    // Deleting a button also takes it out of the layout, so a repeated call still leaves one pair.
    // On the first call both pointers are null.
    delete downButton_;
    delete upButton_;
    downButton_ = makeButton(downIcon, &Slider::nudgeDown);
    upButton_ = makeButton(upIcon, &Slider::nudgeUp);
    layout_->insertWidget(0, downButton_);
    layout_->addWidget(upButton_);
}

void Slider::setToolTips(const QString& sliderTip, const QString& downTip, const QString& upTip)
{
    slider_->setToolTip(sliderTip);
    if (downButton_)
        downButton_->setToolTip(downTip);
    if (upButton_)
        upButton_->setToolTip(upTip);
}

void Slider::nudge(int direction)
{
    // setValue keeps to the slider's range: at 98 of 100 with a single step of 5, a nudge up ends
    // at 100.
    slider_->setValue(slider_->value() + direction * slider_->singleStep());
}

void Slider::nudgeUp()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Slider::requestNudgeUp)))
        emit requestNudgeUp();
    else
        nudge(1);
}

void Slider::nudgeDown()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&Slider::requestNudgeDown)))
        emit requestNudgeDown();
    else
        nudge(-1);
}
