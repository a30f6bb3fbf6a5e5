/*
 * Gathers crash notes left in the log folder into one sub-folder and tells the user where they
 * lie. checkProblemReports drives the steps: it lists the notes, makes sure of the destination,
 * clears it, moves the files and shows the box only if at least one note moved. Clearing comes
 * after the ownership check and before the first move, so the old batch goes and the new one
 * stays.
 */
#include "shell/ProblemReports.h"

#include "support/LogFolder.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/SettingsHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr auto kEventFolder = "Event";

// The listing is wide, taking in hidden and system entries, and isOwnRegularFile then narrows it.
// Callers move or delete what this returns, so that check must stay.
QStringList ownFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    const QStringList entries =
        QDir(folder).entryList({pattern}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : entries)
        if (isOwnRegularFile(folder + '/' + name))
            names << name;
    return names;
}

// The "Event" folder, made when missing; empty when it cannot be made or is not ours (a
// file or a link of that name), in which case nothing may be touched.
QString eventFolder(const QString& logFolder)
{
    const QString event = logFolder + '/' + kEventFolder;
    ::mkdir(QFile::encodeName(event).constData(), 0700);
    // The result of mkdir is not used, since it also fails when the folder already exists; this
    // check decides both cases.
    return isOwnDirectory(event) ? event : QString();
}

void emptyFolder(const QString& folder)
{
    for (const QString& name : ownFiles(folder, QStringLiteral("*")))
        removeOwnFile(folder + '/' + name);
}

QString logNameForDump(QString dumpName)
{
    // Cuts the four characters of ".dmp", so "run1.dmp" gives "run1.txt".
    dumpName.chop(4);
    return dumpName + ".txt";
}

int moveReports(const QString& logFolder, const QStringList& dumps, const QString& event)
{
    int moved = 0;
    for (const QString& dump : dumps) {
        // A note that cannot be moved keeps its log beside it. A log that cannot be moved does not
        // change the count, which is of notes only.
        if (!moveOwnFile(logFolder + '/' + dump, event + '/' + dump))
            continue;
        ++moved;
        const QString log = logNameForDump(dump);
        moveOwnFile(logFolder + '/' + log, event + '/' + log);
    }
    return moved;
}

QString reportText(const QString& event)
{
    return QCoreApplication::translate(
        "QObject",
        "<p>%1 recently shutdown unexpectedly.<br/>Log files were saved in:</p><p "
        "align='center'><font color='blue'>%2</font></p><p>Please help improve this product "
        "by emailing these files to:</p><p align='center'><font "
        "color='blue'>%3</font></p><p>Thank you.</p>")
        .arg(productName(), QFileInfo(event).canonicalFilePath(), problemReportAddress());
}

} // namespace

QString problemReportAddress()
{
    return SettingsHandle()->value(kProblemReportAddressKey, kDefaultProblemReportAddress).toString();
}

bool checkProblemReports(QWidget* parent)
{
    const QString logFolder = logDirectory();
    if (!isOwnDirectory(logFolder))
        return false;
    const QStringList dumps = ownFiles(logFolder, QStringLiteral("*.dmp"));
    if (dumps.isEmpty())
        return false;
    const QString event = eventFolder(logFolder);
    if (event.isEmpty()) {
        appLog() << "Problem reports left in " << logFolder << ": no folder " << kEventFolder;
        return false;
    }
    // Reached only when there are new notes, so a start without any keeps the previous batch.
    emptyFolder(event);
    if (moveReports(logFolder, dumps, event) == 0)
        return false;
    Prompter::current().ask(QMessageBox::Information, parent,
                            QCoreApplication::translate("QObject", "Problem Reports Detected"),
                            reportText(event), QMessageBox::Ok);
    return true;
}
