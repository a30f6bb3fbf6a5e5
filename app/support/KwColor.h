#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QVariantMap>

class QAction;
class QToolButton;

/// A named colour setting: a default, a current colour (the one in use) and a committed
/// colour that `revertChangeSlot` returns to, an optional place in the settings store
/// ("Colors/" + key name, read at construction and written at destruction), and the GUI
/// pieces to change it: an action with a colour swatch, a tool button and the colour dialog
/// (through `Prompter`). Every change of the current colour is announced by `colorChanged`.
class KwColor : public QObject {
    Q_OBJECT
public:
    /// `persist` 1: the current colour comes from "Colors/" + keyName (default: the default
    /// colour; a stored value that is no valid colour also gives the default).
    KwColor(const QString& keyName, const QString& description, int persist, const QColor& defaultColor);
    /// Restores a colour from its project map ("qColor_", "default_", "keyname_", "desc_",
    /// "persist_"); the committed colour is the current one.
    explicit KwColor(const QVariantMap& map);
    /// With persist 1 writes the current colour; deletes the action and tool button.
    ~KwColor() override;

    QVariantMap toVariant() const;

    const QColor& color() const { return current_; }
    const QColor& defaultColor() const { return default_; }
    const QColor& committedColor() const { return committed_; }
    const QString& keyName() const { return keyName_; }
    const QString& description() const { return description_; }
    int persist() const { return persist_; }
    /// "Colors/" + key name.
    QString settingsKey() const;

    /// The colour's action (owned), made on first call: a 32 x 32 swatch of the current
    /// colour, the text "Change <description> color"; triggering it opens the colour dialog.
    QAction* action();
    /// A tool button (owned, no parent, no keyboard focus) whose default action is
    /// `action`. A dialog that shows it must give it back (no parent) before it dies.
    QToolButton* toolButton();
    /// Redraws the swatch of the action and the tool button with the current colour.
    void updateSwatches();

signals:
    void colorChanged(QColor colour);

public slots:
    void restoreDefaultSlot();
    void revertChangeSlot();
    void commitChangeSlot();

private slots:
    void changeColorSlot();

private:
    void setCurrentAndAnnounce(const QColor& colour);
    QString changeText() const;

    QColor current_;
    QColor default_;
    QColor committed_;
    QString keyName_;
    QString description_;
    int persist_ = 0;
    QAction* action_ = nullptr;          // child of this colour
    QPointer<QToolButton> toolButton_;   // no parent while no dialog shows it
};
