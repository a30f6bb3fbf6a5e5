#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSettings>
#include <QString>

/// The settings key of a settings-backed widget: group + "/" + name with every blank and
/// hyphen removed from the whole key ("BlendingOptions", "Blend Mask Width" give
/// "BlendingOptions/BlendMaskWidth").
QString persistentWidgetKey(const QString& group, const QString& name);

/// Selects the item whose text equals `text` exactly (case-sensitive). When none does, the
/// first item is selected, so a stored text that no longer names an item falls back to the
/// box's first choice. Answers whether an item matched.
bool selectComboItemByText(QComboBox& box, const QString& text);
/// Adds an item with `text` and no data at the end.
void addComboItem(QComboBox& box, const QString& text);

/// A standard input widget W whose value T starts from the settings store and, when
/// `persist()` is set at destruction, is written back there. The value is read once, when
/// the widget is built, and written at most once. Instantiated for QComboBox/QString,
/// QSlider/int, QSpinBox/int, QRadioButton/bool and QCheckBox/bool.
///
/// How the read value is applied: a combo box gets one item with the text, selected; a
/// slider or spin box gets the range [value, value] and the value, so that the owner's later
/// setRange keeps the value where it lies inside the new range and clamps it otherwise; a
/// radio button or check box is checked or not. The widget is built without parent and
/// its object name is the key.
template <class W, class T>
class PersistentWidget : public W {
public:
    PersistentWidget(const QString& group, const QString& name, const T& defaultValue, bool persist);
    ~PersistentWidget() override;

    PersistentWidget(const PersistentWidget&) = delete;
    PersistentWidget& operator=(const PersistentWidget&) = delete;

    /// Whether destruction writes the value back; owners may change it until then.
    bool persist() const { return persist_; }
    void setPersist(bool on) { persist_ = on; }
    const QString& name() const { return name_; }
    const QString& key() const { return key_; }

private:
    bool persist_;
    QString name_;
    QString key_;
};

extern template class PersistentWidget<QComboBox, QString>;
extern template class PersistentWidget<QSlider, int>;
extern template class PersistentWidget<QSpinBox, int>;
extern template class PersistentWidget<QRadioButton, bool>;
extern template class PersistentWidget<QCheckBox, bool>;
