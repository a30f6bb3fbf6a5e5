#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

/// The toolkit's application object of the run. It remembers the last file the system asked
/// it to open and hands it to the main window (control files ".qrlx" to the control-file
/// reader, other files to the file handler), and it keeps an exception thrown by an event
/// handler from ending the run: the exception is logged and the event counts as unhandled.
class TsApplication : public QApplication {
    Q_OBJECT
public:
    TsApplication(int& argc, char** argv);
    ~TsApplication() override;

    /// The name of the last file-open event; empty before one.
    QString lastOpenedFile() const { return lastOpenedFile_; }

    /// The main window, once it exists, and what opens a file for it (its file handler's
    /// loadFile; may be empty). From then on a file-open event's name goes to the
    /// control-file reader when it ends in ".qrlx" (any case), else to `openFile`; before,
    /// it is only remembered.
    void setMainWindow(QWidget* window, std::function<void(const QString&)> openFile);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    void openControlFile(const QString& path);

    QString lastOpenedFile_;
    QPointer<QWidget> mainWindow_;
    std::function<void(const QString&)> openFile_;
};
