/*
 * Every event passes through notify(), and a file-open event then goes on to event(), which picks
 * a reader by the file's ending. Since event() runs inside notify(), an exception that escapes the
 * file handler or the control-file reader also ends in the catch clauses there.
 */
#include "shell/TsApplication.h"

#include "io/GasPipe.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"

#include <QFileOpenEvent>

#include <exception>
#include <new>

namespace {

// Gives the class name plus any object name: a QPushButton named ok yields QPushButton "ok", an
// unnamed one just QPushButton.
QString receiverName(const QObject* receiver)
{
    if (!receiver)
        return QStringLiteral("nothing");
    const QString name = receiver->objectName();
    const QString type = QString::fromLatin1(receiver->metaObject()->className());
    return name.isEmpty() ? type : type + " \"" + name + '"';
}

} // namespace

TsApplication::TsApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TsApplication::~TsApplication() = default;

void TsApplication::setMainWindow(QWidget* window, std::function<void(const QString&)> openFile)
{
    // Held in a QPointer, so it turns null when the window is destroyed and later file-open events
    // find no window.
    mainWindow_ = window;
    openFile_ = std::move(openFile);
}

// An exception must not leave the event loop: the toolkit cannot unwind through it. The run
// goes on with the event unhandled, and the log says what happened.
bool TsApplication::notify(QObject* receiver, QEvent* event)
{
    // Read before delivery, so the catch clauses need not touch the event; -1 marks a null one.
    const int type = event ? int(event->type()) : -1;
    // std::bad_alloc derives from std::exception, so its clause must stay first to be reached.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        appLog() << "Out of memory while " << receiverName(receiver) << " handled event "
                 << type;
    } catch (const std::exception& e) {
        appLog() << "Exception while " << receiverName(receiver) << " handled event " << type
                 << ": " << logEscaped(QString::fromUtf8(e.what()));
    } catch (...) {
        appLog() << "Unknown exception while " << receiverName(receiver) << " handled event "
                 << type;
    }
    return false;
}

bool TsApplication::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return QApplication::event(event);
    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    lastOpenedFile_ = file;
    if (!mainWindow_)
        return QApplication::event(event);
    // Only the ending counts: "a.QRLX" is a control file, "a.qrlx.png" is not.
    if (file.endsWith(QLatin1String(".qrlx"), Qt::CaseInsensitive))
        openControlFile(file);
    else if (openFile_)
        openFile_(file);
    // Handled even if the reader failed or no file handler was set.
    return true;
}

// A control file that cannot be read leaves the document as it is; the user is told why.
void TsApplication::openControlFile(const QString& path)
{
    // Stays empty on success; a false return and a GasPipe::Error both fill it, while other
    // exceptions travel up to notify().
    QString problem;
    try {
        GasPipe::create(path);
        if (!GasPipe::load())
            problem = "Not a well-formed XML control file: " + path;
    } catch (const GasPipe::Error& e) {
        problem = QString::fromStdString(e.what());
    }
    if (problem.isEmpty())
        return;
    appLog() << logEscaped(problem);
    Prompter::current().ask(QMessageBox::Warning, mainWindow_, productName(), problem);
}
