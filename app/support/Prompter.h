#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QVector>

class QWidget;

/// Every modal question the application asks the user goes through the process-wide
/// Prompter: message boxes and the colour dialog (with its custom colours). The default
/// implementation shows the toolkit's boxes; tests install a scripted one, so no modal loop
/// ever runs in a test. GUI thread only.
class Prompter {
public:
    /// One message box: icon, parent (null: no owner), title, text, buttons, the default
    /// button and, when `checkBoxText` is not empty, a check box below the text.
    struct Message {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString checkBoxText;
        bool checkBoxChecked = false;
        /// Buttons with texts of their own, added after the standard ones.
        struct Button {
            QString text;
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        };
        QVector<Button> customButtons;
        /// Window flags of the box; none keeps the toolkit's.
        Qt::WindowFlags windowFlags;
    };
    /// The button the user pressed (Escape or closing the box: the escape button Qt picks)
    /// and the state of the check box when there was one. A custom button pressed gives its
    /// index in `customButton` (else -1) and `button` NoButton.
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;
        bool checkBoxChecked = false;
        int customButton = -1;
    };

    /// Number of custom colours the colour dialog keeps.
    static constexpr int kCustomColorCount = 16;

    Prompter() = default;
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;
    virtual ~Prompter() = default;

    /// The implementation in use: the installed one, else the one showing real dialogs.
    static Prompter& current();
    /// Makes `replacement` the implementation in use (not owned; null gives back the real
    /// one). Whoever installs must uninstall before the replacement dies.
    static void install(Prompter* replacement);

    /// The usual parent of dialogs: the main window once it has registered itself.
    static QWidget* dialogParent();
    static void setDialogParent(QWidget* window);

    /// Shows one message box modally.
    virtual Answer message(const Message& box);
    /// Runs the colour dialog modally from `initial`; an invalid colour means cancelled.
    /// An empty title gives the dialog's own.
    virtual QColor color(const QColor& initial, QWidget* parent, const QString& title);
    /// The colour dialog's custom colour `index` (0 .. kCustomColorCount - 1).
    virtual QColor customColor(int index) const;
    virtual void setCustomColor(int index, const QColor& colour);

    /// Whether the stored custom colours have been handed to this implementation's dialog:
    /// they are loaded once per dialog implementation, that is once per run.
    bool customColorsLoaded() const { return customColorsLoaded_; }
    void markCustomColorsLoaded() { customColorsLoaded_ = true; }

    /// A message box with no check box: the button pressed.
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    bool customColorsLoaded_ = false;
};
