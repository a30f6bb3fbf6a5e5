/*
 * Gives a cut-out that could not be written another chance: it asks whether to save elsewhere,
 * asks for a name and writes a PNG there, going round until a write succeeds or the user declines.
 * The path and reason of the latest failure feed the next question.
 */
#include "OutputRescue.h"

#include "io/CutoutFileNames.h"
#include "io/CutoutWriter.h"
#include "support/FileDialogs.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TsAppStandAlone", text);
}

bool wantsToSave(const QString& failedPath, const QString& reason)
{
    const QMessageBox::StandardButton answer = Prompter::current().ask(
        QMessageBox::Warning, Prompter::dialogParent(), productName(),
        tr("The cut-out could not be written to\n%1\n\n%2\n\nSave it somewhere else?").arg(failedPath, reason),
        QMessageBox::Save | QMessageBox::Discard, QMessageBox::Save);
    // Any answer other than Save ends the caller's loop and gives the cut-out up.
    return answer == QMessageBox::Save;
}

// The chosen name, with ".png" added when it has no suffix; empty when cancelled.
QString chooseName(const QString& failedPath)
{
    const QString filter = QStringLiteral("Portable Network Graphics (*.png)");
    // Keeps the file name but moves to the home folder: a failed /out/cat.png is suggested as
    // cat.png under home.
    const QString start = QDir::homePath() + '/' + QFileInfo(failedPath).fileName();
    QString name = FileDialogs::current().saveFileName(Prompter::dialogParent(), tr("Save Cut-out"), start, filter).fileName;
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += filterExtension(filter);
    return name;
}

} // namespace

bool offerToSaveElsewhere(const RgbaView8& pixels, const QString& failedPath, const QString& reason)
{
    QString lastPath = failedPath;
    QString lastReason = reason;
    while (wantsToSave(lastPath, lastReason)) {
        // The suggestion stays based on the first failed path, even after another chosen name has
        // failed.
        const QString name = chooseName(failedPath);
        if (name.isEmpty())
            continue; // asked again: only Discard gives the cut-out up
        if (writeRgbaFile(pixels, name, CutoutFormat::Png, &lastReason)) {
            appLog() << "Saved the cut-out to " << logEscaped(name) << " instead";
            return true;
        }
        appLog() << "Could not save the cut-out to " << logEscaped(name) << ": " << logEscaped(lastReason);
        // Pairs with lastReason, which the failed write was given to fill.
        lastPath = name;
    }
    appLog() << "The cut-out was given up";
    return false;
}
