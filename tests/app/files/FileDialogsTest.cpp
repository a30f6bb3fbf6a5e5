// The real file dialog behind the seam, driven as a user would: the toolkit's own dialog opens
// in the folder asked for, with the filters given, and hands back the file and the filter
// chosen; closing it gives nothing.

#include "support/FileDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

/// Runs `act` on the file dialog once it is shown; records what it found there.
struct DialogDriver {
    QString folder;
    QStringList filters;
    bool native = true;

    void drive(const std::function<void(QFileDialog&)>& act)
    {
        QTimer::singleShot(0, [this, act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
            act(*dialog);
        });
    }
};

TEST(FileDialogs, TheToolkitsDialogHandsBackFileAndFilter)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("photo.png");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString filters = "Portable Network Graphics (*.png);;Tagged Image File Format (*.tif)";
    FileDialogs& dialogs = FileDialogs::current();

    DialogDriver open;
    open.drive([&](QFileDialog& dialog) {
        dialog.selectFile(existing);
        static_cast<QDialog&>(dialog).accept(); // the dialog's own accept, as its button does
    });
    EXPECT_EQ(dialogs.openFileName(nullptr, "Open", dir.path(), filters), existing);
    EXPECT_EQ(open.folder, dir.path());
    EXPECT_EQ(open.filters, filters.split(";;"));
    EXPECT_FALSE(open.native);

    DialogDriver save;
    save.drive([&](QFileDialog& dialog) {
        dialog.selectNameFilter("Tagged Image File Format (*.tif)");
        dialog.selectFile(dir.filePath("result"));
        static_cast<QDialog&>(dialog).accept(); // the dialog's own accept, as its button does
    });
    const FileDialogs::Choice saved = dialogs.saveFileName(nullptr, "Save As", dir.filePath("photoCutout"), filters);
    EXPECT_EQ(save.folder, dir.path());
    EXPECT_EQ(saved.fileName, dir.filePath("result")) << "the dialog adds no suffix: the handler does";
    EXPECT_EQ(saved.selectedFilter, "Tagged Image File Format (*.tif)");

    DialogDriver cancel;
    cancel.drive([](QFileDialog& dialog) { dialog.reject(); });
    const FileDialogs::Choice none = dialogs.saveFileName(nullptr, "Save As", dir.filePath("x"), filters);
    EXPECT_TRUE(none.fileName.isEmpty());
}

} // namespace
