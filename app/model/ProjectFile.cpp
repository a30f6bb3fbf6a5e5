/*
 * Writes the document to a project file and reads one back. Saving completes a ProjectSnapshot
 * with takeAtTurn, then streams the header and the map into a file that replaces the old one only
 * on commit. Loading checks the header, the image, the map and the prepared state in turn, and
 * closes the current document only when no fault was found. Failures travel as data in
 * ProjectWrite and ProjectReading, and saveProject and loadProject turn them into message boxes.
 * In writeProjectFile and readProject, running out of memory ends as such a failure too.
 */
#include "model/ProjectFile.h"

#include "io/CheckedSaveFile.h"
#include "io/ImageReadProblem.h"
#include "io/VariantStream.h"
#include "model/KwModel.h"
#include "model/ProjectSnapshot.h"
#include "model/TsSourceImage.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"
#include "support/RunMode.h"
#include "support/StatusMessageSink.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <new>

namespace projectfile {
namespace {

constexpr int kStatusMs = 2000;

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor does
// it on every way out, exceptions included, and copying is barred because a copy would restore
// twice.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void warn(const QString& text)
{
    Prompter::current().ask(QMessageBox::Warning, Prompter::dialogParent(), productName(), text, QMessageBox::Ok);
}

// A refusal is logged as an image file's is: the box's words, on one line, and then the
// check that failed, which the box does not tell.
void refuse(const QString& text, const QString& why)
{
    appLog() << "Project file refused: " << logEscaped(text) << " (" << logEscaped(why) << ")";
    warn(text);
}

void showStatus(const char* text, const QString& path)
{
    // The text arrives as a variable, so callers mark their literals with QT_TRANSLATE_NOOP in
    // this same "FileHandler" context for the translation tools to find them.
    StatusMessageSink::instance().showMessage(
        QCoreApplication::translate("FileHandler", text).arg(QFileInfo(path).fileName()), kStatusMs);
}

// The buffers' pixels are encoded here, on the thread that writes the file.
bool writeProject(QDataStream& out, const ProjectSnapshot& taken)
{
    QVariantMap whole;
    // Settled before the first byte goes out, so a state that cannot be completed writes nothing.
    if (!taken.wholeState(&whole))
        return false;
    variantstream::prepareStream(out);
    // The types of these values set the field widths, 4 + 4 + 2 bytes, which puts the map at
    // offset 10. Changing a type changes the file layout, and readChecked must read the same types
    // in the same order.
    out << kMagic << kVersion << taken.checkValue;
    // QDataStream does not throw on a failed write but keeps the error in its status, hence the
    // second test.
    return variantstream::writeVariant(out, whole) && out.status() == QDataStream::Ok;
}

ProjectReading faulty(Fault fault, const QString& why, qint32 version = 0)
{
    ProjectReading reading;
    reading.fault = fault;
    reading.why = why;
    reading.version = version;
    return reading;
}

ProjectReading tooLarge(const ImageReadProblem& problem, const QString& why, qint32 version)
{
    ProjectReading reading = faulty(Fault::ImageTooLarge, why, version);
    reading.tooLarge = problem;
    return reading;
}

QString headerEnds()
{
    return QStringLiteral("the file ends inside its header (truncated)");
}

// Goes from cheap checks to costly ones, so a foreign file or another image's project is turned
// away before the map is read. The first failed check decides the fault.
ProjectReading readChecked(QDataStream& in, int runMode, const TsSourceImage* currentSource)
{
    variantstream::prepareStream(in);
    quint32 magic = 0;
    qint32 version = 0;
    quint16 check = 0;
    in >> magic >> version;
    // Must come before the magic test: a read past the end yields zeros, which would otherwise be
    // reported as a wrong magic number.
    if (in.status() != QDataStream::Ok)
        return faulty(Fault::NotProject, headerEnds());
    if (magic != kMagic)
        return faulty(Fault::NotProject, QStringLiteral("the magic number 0x%1 is not a project's")
                                             .arg(magic, 8, 16, QLatin1Char('0')));
    if (version < kOldestVersion || version > kVersion)
        return faulty(Fault::UnsupportedVersion, QStringLiteral("version %1 is not one of %2 to %3")
                                                     .arg(version)
                                                     .arg(kOldestVersion)
                                                     .arg(kVersion),
                      version);
    in >> check;
    // The magic and version have already matched, so a file ending here counts as a damaged
    // project, not as some other kind of file.
    if (in.status() != QDataStream::Ok)
        return faulty(Fault::BadFormat, headerEnds(), version);
    // Only the interactive run has images of its own to replace; the others must be given
    // a project of the image they run on.
    if (runMode != runmode::Interactive && (!currentSource || currentSource->imageCheckValue() != check))
        return faulty(Fault::OtherImage, QStringLiteral("the check value %1 is not the image's").arg(check), version);
    QVariant document;
    ImageReadProblem imageProblem;
    QString why;
    const variantstream::ImageSelection read = projectImageSelection(runMode, currentSource);
    // A filled imageProblem means an image was too large; any other failure to read is damage.
    if (!variantstream::readVariant(in, &document, &imageProblem, &read, &why))
        return imageProblem ? tooLarge(imageProblem, why, version) : faulty(Fault::BadFormat, why, version);
    // Any kind of value can be stored at this place, and toMap() would turn one that is no map
    // into an empty document.
    if (document.typeId() != QMetaType::QVariantMap)
        return faulty(Fault::BadFormat, QStringLiteral("the document is no map"), version);
    // Bytes after the map are damage too: a changed count of the document map leaves its
    // last entries (the Patches and forced edges) unread behind it.
    if (const qint64 after = in.device()->bytesAvailable())
        return faulty(Fault::BadFormat, QStringLiteral("%1 bytes after the document map").arg(after), version);
    ProjectReading reading;
    reading.version = version;
    reading.state = prepareProjectState(document.toMap(), runMode);
    // Tested before usability, so the user is told about the size and not about a bad format.
    if (reading.state.tooLarge)
        return tooLarge(reading.state.tooLarge, QStringLiteral("a stored image"), version);
    if (!projectStateUsable(reading.state, currentSource, runMode, &why))
        return faulty(Fault::BadFormat, why, version);
    return reading;
}

// A missing or unreadable file speaks for itself; a pipe, a device or an image too large to
// open is named.
QString couldNotOpenText(const QString& path, const ImageReadProblem& cause)
{
    const QString text = QObject::tr("Could not open file\n%1").arg(path);
    // The cause is appended after the path has been filled in, so nothing in it is taken for a
    // placeholder.
    return cause ? text + "\n\n" + describeProblem(cause) : text;
}

QString faultText(const ProjectReading& reading, const QString& path)
{
    switch (reading.fault) {
    case Fault::ImageTooLarge: return couldNotOpenText(path, reading.tooLarge);
    case Fault::UnsupportedVersion:
        // The extension and path go in through one arg call, so a "%1" inside a file name is left
        // alone.
        return QObject::tr("Cannot load unsupported version %1 of %2 file \n%3")
            .arg(reading.version)
            .arg(QLatin1String(kExtension), path);
    case Fault::OtherImage:
        return QObject::tr("Cannot load %1 file\n\n%2\n\nbecause it was not created from the current image")
            .arg(QLatin1String(kExtension), path);
    // Covers NotProject and BadFormat, which share one text; the log tells them apart through why.
    default: return QObject::tr("File is not of the correct format \n%1").arg(path);
    }
}

} // namespace

QByteArray projectBytes(KwModel& model)
{
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        ProjectSnapshot snapshot = model.projectSnapshot();
        takeAtTurn(model, snapshot);
        // A failed write may leave part of a project in bytes, so an empty array is returned
        // instead.
        return writeProject(out, snapshot) ? bytes : QByteArray();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ProjectReading readProject(const QByteArray& bytes, int runMode, const TsSourceImage* currentSource)
{
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        return readChecked(in, runMode, currentSource);
    } catch (const std::bad_alloc&) {
        return faulty(Fault::BadFormat, QStringLiteral("out of memory while reading"));
    }
}

void takeAtTurn(const KwModel& model, ProjectSnapshot& asked)
{
    // The check value comes from the image the snapshot holds, not from whatever the model shows
    // now, so it belongs to the image the save was asked for.
    const TsSourceImage* source = asked.source.get();
    asked.checkValue = quint16(source ? source->imageCheckValue() : 0);
    asked.state = model.saveState(asked);
}

ProjectWrite writeProjectFile(const ProjectSnapshot& taken, const QString& path)
{
    ProjectWrite result;
    CheckedSaveFile file(path);
    result.opened = file.openForWriting();
    if (!result.opened) {
        result.reason = file.reason();
        return result;
    }
    try {
        QDataStream out(&file);
        // The commit runs only after the whole document was written, so half a project never takes
        // the place of a good file.
        result.saved = writeProject(out, taken) && file.commitChecked();
    } catch (const std::bad_alloc&) {
        result.saved = false;
    }
    if (!result.saved) {
        file.cancelWriting(); // the file at path stays as it was
        // The file has no reason of its own when the document was at fault, for example when a
        // value could not be encoded.
        result.reason = file.reason().isEmpty() ? QStringLiteral("the document could not be written") : file.reason();
    }
    return result;
}

void tellProjectNotSaved(const ProjectWrite& write, const QString& path)
{
    logSaveFailure(QStringLiteral("the project"), path, write.reason);
    warn(write.opened ? QObject::tr("Could not save project to file\n%1\n\n%2").arg(path, write.reason)
                      : QObject::tr("Could not open file \n%1\n\n%2").arg(path, write.reason));
}

bool saveProject(KwModel& model, const QString& path)
{
    // The snapshot is taken right away, so here the request and the save's turn fall together.
    return saveProject(model, model.projectSnapshot(), path);
}

bool saveProject(const KwModel& model, const ProjectSnapshot& asked, const QString& path)
{
    showStatus(QT_TRANSLATE_NOOP("FileHandler", "Saving project %1..."), path);
    ProjectWrite write;
    {
        // The inner block ends before any box is shown, so the user does not have to answer it
        // under a wait cursor.
        WaitCursor wait;
        try {
            // Works on a copy because takeAtTurn fills in the snapshot and the caller's is const.
            ProjectSnapshot taken = asked;
            takeAtTurn(model, taken);
            write = writeProjectFile(taken, path);
        } catch (const std::bad_alloc&) {
            // Not saved but opened, which selects the "Could not save" text instead of the "Could
            // not open" one.
            write = {false, true, QStringLiteral("the document could not be written")};
        }
    }
    if (!write.saved)
        tellProjectNotSaved(write, path);
    return write.saved;
}

LoadResult loadProject(KwModel& model, const QString& path)
{
    showStatus(QT_TRANSLATE_NOOP("FileHandler", "Loading Project %1..."), path);
    // Only a regular file, opened without blocking: a pipe would block the open, a device
    // such as /dev/zero read for ever.
    QFile file(path);
    if (const ImageReadProblem problem = openRegularQFile(file)) {
        // Only the not-a-regular-file case is explained in the box; for other problems the cause
        // goes to the log alone.
        refuse(couldNotOpenText(path, problem.kind == ImageReadProblem::NotRegularFile ? problem : ImageReadProblem()),
               describeProblem(problem));
        return LoadResult::Refused;
    }
    ProjectReading reading;
    {
        WaitCursor wait;
        try {
            const QByteArray bytes = file.readAll();
            // After a read error readAll returns just the bytes it got, which would look like a
            // truncated project, so the error is checked first.
            reading = file.error() == QFileDevice::NoError
                          ? readProject(bytes, runmode::current(), model.sourceImage())
                          : faulty(Fault::BadFormat, QStringLiteral("the file could not be read: ") + file.errorString());
        } catch (const std::bad_alloc&) {
            reading = faulty(Fault::BadFormat, QStringLiteral("out of memory while reading"));
        }
    }
    if (reading.fault != Fault::None) {
        refuse(faultText(reading, path), reading.why);
        return LoadResult::Refused;
    }
    // Placed after all checks, so a refused project never costs the user the open document. Once
    // this succeeds the old document is gone.
    if (!model.closeImage())
        return LoadResult::Kept;
    // Counted before the state is moved into restoreState, after which the map can no longer be
    // relied on.
    const qsizetype stored = reading.state.map.value("arrowTargetList").toList().size();
    // A partial restore still counts as loaded: with 5 stored and 2 failing, the box says 2 of the
    // 5 and the rest stay in the document.
    if (const int unrestored = model.restoreState(std::move(reading.state)))
        warn(QObject::tr("Could not restore %1 of the %2 Patches and forced edges of\n%3")
                 .arg(unrestored)
                 .arg(stored)
                 .arg(path));
    return LoadResult::Loaded;
}

} // namespace projectfile
