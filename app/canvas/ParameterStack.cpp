/*
 * Builds labelled number rows in one grid, with row_ and column_ marking the next cell to fill.
 * addParameter places a row's widgets, stores the spin box under its name and moves on downwards
 * or, in a horizontal stack, to the right. The spin box and slider keep each other's value. Later
 * calls find the spin box by name and its neighbours by their position in the layout, so the order
 * in which addParameter adds widgets matters.
 */
#include "canvas/ParameterStack.h"

#include "support/PersistentWidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace {
constexpr int kHiddenSpin = 0x001, kLabelAndSpin = 0x002, kSliderAbove = 0x004, kSliderBetween = 0x008,
              kSliderBelow = 0x010, kNoSeparators = 0x020, kPlain = 0x040, kRaised = 0x080, kSunken = 0x100;
} // namespace

ParameterStack::ParameterStack(int orientation, int layoutFlags)
    : orientation_(orientation), flags_(layoutFlags), layout_(new QGridLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
}

void ParameterStack::addSeparator()
{
    auto* line = new QFrame(this);
    // Plain wins over raised, and raised over sunken; with none of them set the frame gets no
    // style but still takes its cells.
    const int shadow = (flags_ & kPlain) ? QFrame::Plain : (flags_ & kRaised) ? QFrame::Raised
        : (flags_ & kSunken) ? QFrame::Sunken : 0;
    if (shadow)
        line->setFrameStyle((vertical() ? QFrame::HLine : QFrame::VLine) | shadow);
    const bool narrow = flags_ & (kLabelAndSpin | kSliderAbove | kSliderBelow);
    const int rows = vertical() ? 1 : (narrow ? 2 : 1);
    const int columns = vertical() ? (narrow ? 2 : 3) : 1;
    layout_->addWidget(line, row_, column_, rows, columns);
    (vertical() ? row_ : column_) += 1;
}

bool ParameterStack::addParameter(const QString& name, const QString& label, int minimum, int maximum,
    int defaultValue, const QString& suffix, QObject* receiver, const char* slot, bool persist)
{
    if (rows_.contains(name))
        return false;
    auto* text = new QLabel(label, this);
    auto* spin = new PersistentWidget<QSpinBox, int>(group, name, defaultValue, persist);
    spin->setParent(this);
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(minimum, maximum);
    slider->setValue(spin->value());
    // The two connections do not loop: setting the slider to 30 sets the spin box to 30 again,
    // which is no change and emits nothing.
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    if (!(flags_ & kNoSeparators) && !rows_.isEmpty())
        addSeparator();
    if (flags_ & kSliderAbove) {
        layout_->addWidget(slider, row_, column_, 1, 2);
        layout_->setColumnStretch(column_, 1);
        ++row_;
    }
    layout_->addWidget(text, row_, column_);
    layout_->setColumnMinimumWidth(column_, text->minimumWidth() + 50);
    ++column_;
    if (flags_ & kSliderBetween) {
        layout_->addWidget(slider, row_, column_);
        layout_->setColumnStretch(column_, 1);
        ++column_;
    }
    layout_->addWidget(spin, row_, column_);
    spin->setVisible(!(flags_ & kHiddenSpin));
    ++row_;
    if (vertical())
        column_ = 0;
    // Stored first because connectParameter looks the spin box up by name. The receiver is
    // connected only now, so the range and value setup above does not call its slot.
    rows_.insert(name, spin);
    connectParameter(name, receiver, slot);
    if (flags_ & kSliderBelow) {
        ++row_;
        layout_->addWidget(slider, row_, column_, 1, 2);
        layout_->setColumnStretch(column_, 1);
    }
    if (!(flags_ & (kSliderAbove | kSliderBetween | kSliderBelow)))
        slider->hide();
    // With the slider below, a first vertical row has its label and spin box in grid row 0 and its
    // slider in row 2, and whatever comes next starts at row 3.
    if (vertical()) {
        ++row_;
    } else {
        ++column_;
        row_ = 0;
    }
    return true;
}

bool ParameterStack::connectParameter(const QString& name, QObject* receiver, const char* slot)
{
    QSpinBox* spin = rows_.value(name);
    if (!spin)
        return false;
    if (!receiver || !slot)
        return true;
    return bool(connect(spin, SIGNAL(valueChanged(int)), receiver, slot));
}

// The row's widgets by their place among the layout's items, counted from the spin box.
QList<QWidget*> ParameterStack::rowWidgets(const QString& name) const
{
    // With the slider between, the first row's items are label 0, slider 1 and spin box 2, so p is
    // 2 and the offsets -2 to 0 reach all three.
    const int p = layout_->indexOf(rows_.value(name));
    QList<int> offsets;
    if (flags_ & kLabelAndSpin)
        offsets = {-1, 0};
    else if (flags_ & (kSliderAbove | kSliderBetween))
        offsets = {-2, -1, 0};
    else if (flags_ & kSliderBelow)
        offsets = {-1, 0, 1};
    QList<QWidget*> widgets;
    for (int offset : offsets)
        if (QLayoutItem* item = layout_->itemAt(p + offset); item && item->widget())
            widgets.append(item->widget());
    return widgets;
}

bool ParameterStack::setParameterHelp(const QString& name, const QString& toolTip, const QString& whatsThis)
{
    // An index of -1 is refused because offsets counted from it could reach another row's widget.
    if (!rows_.contains(name) || layout_->indexOf(rows_.value(name)) < 0)
        return false;
    for (QWidget* widget : rowWidgets(name)) {
        widget->setToolTip(toolTip);
        widget->setWhatsThis(whatsThis);
    }
    return true;
}

bool ParameterStack::setParameterEnabled(const QString& name, bool enabled)
{
    if (!rows_.contains(name) || layout_->indexOf(rows_.value(name)) < 0)
        return false;
    for (QWidget* widget : rowWidgets(name))
        widget->setEnabled(enabled);
    return true;
}
