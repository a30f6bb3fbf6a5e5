/*
 * Routes questions to the installed prompter or, without one, to a built-in object that runs Qt's
 * dialogs. ask() only fills a Message and passes it to the virtual message(), so a replacement
 * that overrides message() receives those questions as well. The replacement pointer and the
 * dialog parent are process-wide state.
 */
#include "support/Prompter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QColorDialog>
#include <QWidget>

namespace {

Prompter* installedPrompter = nullptr;

QPointer<QWidget>& registeredDialogParent()
{
    // A QPointer turns null when its widget is destroyed, so dialogParent() never returns a
    // dangling window.
    static QPointer<QWidget> window;
    return window;
}

} // namespace

Prompter& Prompter::current()
{
    static Prompter real;
    return installedPrompter ? *installedPrompter : real;
}

void Prompter::install(Prompter* replacement)
{
    installedPrompter = replacement;
}

QWidget* Prompter::dialogParent()
{
    return registeredDialogParent();
}

void Prompter::setDialogParent(QWidget* window)
{
    registeredDialogParent() = window;
}

Prompter::Answer Prompter::message(const Message& box)
{
    QMessageBox dialog(box.icon, box.title, box.text, box.buttons, box.parent);
    // setWindowFlags replaces the whole set, so it is called only when flags were given.
    if (box.windowFlags)
        dialog.setWindowFlags(box.windowFlags);
    // Filled in the order of customButtons, so a position here is the index the caller gets back.
    QVector<QAbstractButton*> custom;
    for (const Message::Button& button : box.customButtons)
        custom.append(dialog.addButton(button.text, button.role));
    dialog.setDefaultButton(box.defaultButton);
    QCheckBox* check = nullptr;
    if (!box.checkBoxText.isEmpty()) {
        check = new QCheckBox(box.checkBoxText);
        check->setChecked(box.checkBoxChecked);
        // The dialog takes ownership of the check box, so its state must be read before the dialog
        // goes out of scope.
        dialog.setCheckBox(check);
    }
    Answer answer;
    const int result = dialog.exec();
    // indexOf gives -1 for a standard button, and only then is exec()'s result a StandardButton.
    // Pressing the second custom button gives customButton 1 and leaves button at NoButton.
    answer.customButton = static_cast<int>(custom.indexOf(dialog.clickedButton()));
    if (answer.customButton < 0)
        answer.button = static_cast<QMessageBox::StandardButton>(result);
    answer.checkBoxChecked = check && check->isChecked();
    return answer;
}

QColor Prompter::color(const QColor& initial, QWidget* parent, const QString& title)
{
    return title.isEmpty() ? QColorDialog::getColor(initial, parent)
                           : QColorDialog::getColor(initial, parent, title);
}

QColor Prompter::customColor(int index) const
{
    return QColorDialog::customColor(index);
}

void Prompter::setCustomColor(int index, const QColor& colour)
{
    QColorDialog::setCustomColor(index, colour);
}

QMessageBox::StandardButton Prompter::ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton)
{
    Message box;
    box.icon = icon;
    box.parent = parent;
    box.title = title;
    box.text = text;
    box.buttons = buttons;
    box.defaultButton = defaultButton;
    return message(box).button;
}
