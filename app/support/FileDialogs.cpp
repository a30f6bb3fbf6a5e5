/*
 * Shows open and save dialogs through one replaceable object. Both convenience methods pack their
 * arguments into a request and pass it to the virtual run, so a replacement that overrides run
 * handles both kinds.
 */
#include "support/FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace {

FileDialogs* installedDialogs = nullptr;

} // namespace

FileDialogs& FileDialogs::current()
{
    // Built on the first call and kept to the end of the program, so references to it stay valid
    // when a replacement is installed or removed.
    static FileDialogs real;
    return installedDialogs ? *installedDialogs : real;
}

void FileDialogs::install(FileDialogs* replacement)
{
    installedDialogs = replacement;
}

FileDialogs::Choice FileDialogs::run(const Request& request)
{
    // The toolkit's own dialog behaves the same on every desktop and can be driven by tests;
    // a saving dialog asks itself before it overwrites an existing file.
    QFileDialog dialog(request.parent, request.title, request.start, request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (request.kind == Request::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    Choice choice;
    // Cancelling returns the untouched choice, with both strings empty.
    if (dialog.exec() != QDialog::Accepted)
        return choice;
    // value(0) gives an empty name if the list is empty, where indexing would be out of range.
    choice.fileName = dialog.selectedFiles().value(0);
    choice.selectedFilter = dialog.selectedNameFilter();
    return choice;
}

QString FileDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
{
    // The braces fill Request by position, so its fields must keep their order.
    return run({Request::Open, parent, title, folder, filter}).fileName;
}

FileDialogs::Choice FileDialogs::saveFileName(QWidget* parent, const QString& title, const QString& name,
                                              const QString& filter)
{
    return run({Request::Save, parent, title, name, filter});
}
