#include "support/PersistentWidget.h"

#include "support/SettingsHandle.h"

#include <QRegularExpression>
#include <QVariant>

QString persistentWidgetKey(const QString& group, const QString& name)
{
    static const QRegularExpression blanksAndHyphens("[ -]");
    return QString(group + "/" + name).remove(blanksAndHyphens);
}

bool selectComboItemByText(QComboBox& box, const QString& text)
{
    const int index = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box.setCurrentIndex(index >= 0 ? index : (box.count() > 0 ? 0 : -1));
    return index >= 0;
}

void addComboItem(QComboBox& box, const QString& text)
{
    box.addItem(text);
}

namespace {

// How each widget kind takes the stored value and what it gives back.
void applyStored(QComboBox& box, const QString& text)
{
    addComboItem(box, text);
    selectComboItemByText(box, text);
}

QString storedValue(const QComboBox& box)
{
    return box.currentText();
}

// A range of the single value first: QAbstractSlider and QSpinBox clamp the value to the
// range, and the owner's real range arrives only after construction.
template <class Ranged>
void applyRanged(Ranged& widget, int value)
{
    widget.setRange(value, value);
    widget.setValue(value);
}

void applyStored(QSlider& slider, int value)
{
    applyRanged(slider, value);
}

void applyStored(QSpinBox& spin, int value)
{
    applyRanged(spin, value);
}

int storedValue(const QSlider& slider)
{
    return slider.value();
}

int storedValue(const QSpinBox& spin)
{
    return spin.value();
}

void applyStored(QAbstractButton& button, bool on)
{
    button.setChecked(on);
}

bool storedValue(const QAbstractButton& button)
{
    return button.isChecked();
}

} // namespace

template <class W, class T>
PersistentWidget<W, T>::PersistentWidget(const QString& group, const QString& name,
                                         const T& defaultValue, bool persist)
    : persist_(persist), name_(name), key_(persistentWidgetKey(group, name))
{
    // The toolkit's variant rules convert a stored value of another type; a failed
    // conversion gives the empty string, 0 or false.
    applyStored(static_cast<W&>(*this), SettingsHandle()->value(key_, QVariant::fromValue(defaultValue)).template value<T>());
    this->setObjectName(key_);
}

template <class W, class T>
PersistentWidget<W, T>::~PersistentWidget()
{
    if (persist_)
        SettingsHandle()->setValue(key_, QVariant::fromValue(storedValue(static_cast<const W&>(*this))));
}

template class PersistentWidget<QComboBox, QString>;
template class PersistentWidget<QSlider, int>;
template class PersistentWidget<QSpinBox, int>;
template class PersistentWidget<QRadioButton, bool>;
template class PersistentWidget<QCheckBox, bool>;
