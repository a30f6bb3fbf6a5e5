#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QGridLayout;
class QSpinBox;

/// A grid of named numeric rows: label, settings-backed spin box and a slider following it,
/// with optional separators. Flags: 0x001 hidden spin box, 0x002 label and spin box only,
/// 0x004 slider above, 0x008 slider between label and spin box, 0x010 slider below, 0x020 no
/// separators, 0x040/0x080/0x100 plain/raised/sunken separator lines.
class ParameterStack : public QWidget {
    Q_OBJECT
public:
    /// orientation: Qt::Horizontal (1) or Qt::Vertical (2).
    ParameterStack(int orientation, int layoutFlags);

    /// Settings group of the rows' spin boxes; set before adding rows.
    QString group;

    /// Adds a row; false (nothing added) when the name is taken.
    bool addParameter(const QString& name, const QString& label, int minimum, int maximum, int defaultValue,
        const QString& suffix, QObject* receiver, const char* slot, bool persist);
    /// Connects the row's valueChanged(int); true without connecting for a null receiver or slot.
    bool connectParameter(const QString& name, QObject* receiver, const char* slot);
    bool setParameterHelp(const QString& name, const QString& toolTip, const QString& whatsThis);
    bool setParameterEnabled(const QString& name, bool enabled);
    /// The named row's spin box, or null.
    QSpinBox* parameter(const QString& name) const { return rows_.value(name); }

private:
    void addSeparator();
    QList<QWidget*> rowWidgets(const QString& name) const;
    bool vertical() const { return orientation_ == Qt::Vertical; }

    int orientation_;
    int flags_;
    QGridLayout* layout_;
    int row_ = 0;
    int column_ = 0;
    QMap<QString, QSpinBox*> rows_;
};
