#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

/// Per message type of the toolkit: on (true) or off. A type that is not in the map is off.
using MessageSwitches = std::map<QtMsgType, bool>;

/// The run's log: one text file per run in `logDirectory()`, named by the start time
/// ("yyyy.MM.dd_hh.mm.ss.zzz.txt"), each line "hh:mm:ss.zzz " + text + newline, flushed.
/// One logger per process, reached through `Logger::instance()`; every thread may log.
/// When no file can be opened the run logs into a text in memory and the toolkit warns
/// "Could not establish logger:" with the reason.
class Logger {
public:
    /// Makes the log folder, deletes the logs whose modification date lies 7 or more
    /// calendar days before today (only names "20*.txt", only the user's own regular files),
    /// opens the new log, writes its path as the first line and becomes the instance.
    Logger();
    /// Puts the toolkit's previous message handler back, closes the log and clears the
    /// instance.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The process-wide logger, or nullptr. Any thread.
    static Logger* instance();

    /// The log file's path, or an empty text when the log is in memory.
    QString filePath() const;
    /// The log kept in memory when no file could be opened (starts with the reason); empty
    /// while the log goes to a file.
    QString memoryText() const;

private:
    friend class LogLine;
    friend void logLine(Logger* logger, const QString& text);
    friend void installMessageRouting(const MessageSwitches&, Logger&, const MessageSwitches&);
    friend void messageHandler(QtMsgType, const QMessageLogContext&, const QString&);

    QString attachFile(const QString& folder);
    void attachMemory(const QString& error);
    void writeLocked(const QString& stamp, const QString& text);

    // The stream's device and text come first so that the stream goes before them.
    std::unique_ptr<QFile> file_;
    std::unique_ptr<QString> memory_;
    QTextStream stream_;
    QtMessageHandler previousHandler_ = nullptr;
    bool routing_ = false;
    MessageSwitches consoleSwitches_;
    MessageSwitches fileSwitches_;
};

/// `installLogger` and `closeLogger`: the logger's life as the stand-alone main and the
/// plug-in's entry hold it.
std::unique_ptr<Logger> installLogger();
void closeLogger(std::unique_ptr<Logger>& logger);

/// "hh:mm:ss.zzz " of the current local time (`Clock`), with the trailing blank.
QString logTimeStamp();

/// One log line. It takes its time stamp when made, gathers the text streamed into it and
/// writes stamp, text and newline in one go under the logger's lock when it goes, also when
/// an exception unwinds it, so lines of different threads never mix. Without a logger the
/// line is dropped.
///
///     appLog() << "Loading translation file " << dir << '/' << name << " - ok.";
class LogLine {
public:
    LogLine();
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    template <class T> LogLine& operator<<(const T& value)
    {
        out_ << value;
        return *this;
    }
    LogLine& operator<<(const std::string& text)
    {
        out_ << QString::fromStdString(text);
        return *this;
    }

private:
    QString stamp_;
    QString text_;
    QTextStream out_;
};

/// Starts a log line of the process-wide logger.
LogLine appLog();

/// `text` as one piece of a log line: backslashes, line breaks and every other control
/// character, C0 and C1 (U+0080 to U+009F) alike, and the Unicode line and paragraph
/// separators written as escapes ("\\", "\n", "\r", "\t", "\x1b", "\x9b"). Names and error texts
/// that come from outside (a control file's "src", a file name) go into the log through it,
/// so they cannot start lines of their own.
QString logEscaped(const QString& text);

/// Writes one whole line with `text` to `logger` (nothing when it is nullptr).
void logLine(Logger* logger, const QString& text);

/// Copies the switches into `logger` and installs `messageHandler` as the toolkit's message
/// handler; the logger keeps the previous one and puts it back when it closes.
void installMessageRouting(const MessageSwitches& console, Logger& logger,
                           const MessageSwitches& file);

/// The switches of the application's start-up: nothing on the console; warnings, criticals
/// and fatals into the log; debug and info messages nowhere.
MessageSwitches startUpConsoleSwitches();
MessageSwitches startUpFileSwitches();

/// The toolkit's message handler: echoes the message to the standard error stream when its
/// console switch is on, logs it when its file switch is on, and aborts the process for a
/// fatal message (after the log line is flushed). Does nothing without a logger.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

/// `logger`'s file path, or an empty text (no logger, or the log is in memory).
QString logFilePath(const Logger* logger);
/// The crash note beside `logger`'s log: its path with ".txt" replaced by ".dmp"; empty
/// without a log file.
QString dumpPathForLog(const Logger* logger);

/// Copies `dumpPathForLog` of the process-wide logger as 8-bit text with its terminating
/// zero into `buffer`. A crash handler may not lock or allocate: fill its buffer when the
/// logger is made, not when the crash comes. A path that does not fit
/// whole is never cut: the buffer then holds an empty text and the answer is false, as it is
/// without a log file.
bool dumpFilePath(char* buffer, std::size_t size);
