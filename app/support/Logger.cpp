#include "support/Logger.h"

#include "support/Clock.h"
#include "support/LogFolder.h"
#include "support/LogPruning.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One lock for the instance pointer and everything it owns: a line is written whole and a
// logger cannot go while another thread writes to it.
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

Logger* currentLogger = nullptr;

// Set while this thread writes under the lock: a toolkit message raised by the write itself
// goes to the standard error stream instead of waiting for the lock this thread holds.
thread_local bool writingLog = false;

bool switchedOn(const MessageSwitches& switches, QtMsgType type)
{
    const auto found = switches.find(type);
    return found != switches.end() && found->second;
}

void writeToStandardError(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

Logger::Logger()
{
    QString error;
    const QString folder = establishLogDirectory(error);
    if (!folder.isEmpty()) {
        pruneOldLogs(folder, Clock::current().now().date());
        const QString path = attachFile(folder);
        if (!file_)
            error = QStringLiteral("Failed to open file %1").arg(path);
    }
    if (!file_) {
        qWarning() << "Could not establish logger:" << error;
        attachMemory(error);
    }
    std::lock_guard lock(logMutex());
    currentLogger = this;
}

Logger::~Logger()
{
    std::lock_guard lock(logMutex());
    if (routing_)
        qInstallMessageHandler(previousHandler_);
    if (currentLogger == this)
        currentLogger = nullptr;
    stream_.setDevice(nullptr);
}

Logger* Logger::instance()
{
    std::lock_guard lock(logMutex());
    return currentLogger;
}

QString Logger::filePath() const
{
    std::lock_guard lock(logMutex());
    return file_ ? file_->fileName() : QString();
}

QString Logger::memoryText() const
{
    std::lock_guard lock(logMutex());
    return memory_ ? *memory_ : QString();
}

// A new name for every run; NewOnly refuses anything already there, a planted link included.
QString Logger::attachFile(const QString& folder)
{
    // Logs are named by their start time to the millisecond. A second log begun within the
    // same millisecond (two plug-in invocations in a row) takes the next free millisecond's
    // name rather than falling back to memory; NewOnly still refuses anything already there.
    const QDateTime start = Clock::current().now();
    QString path;
    for (int step = 0; step < 1000; ++step) {
        path = folder + '/' + start.addMSecs(step).toString(QStringLiteral("yyyy.MM.dd_hh.mm.ss.zzz")) + ".txt";
        if (QFileInfo::exists(path))
            continue;
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::NewOnly))
            return path;
        file_ = std::move(file);
        stream_.setDevice(file_.get());
        writeLocked(logTimeStamp(), path);
        return path;
    }
    return path;
}

void Logger::attachMemory(const QString& error)
{
    memory_ = std::make_unique<QString>(error + '\n');
    stream_.setString(memory_.get(), QIODevice::ReadWrite | QIODevice::Append);
}

void Logger::writeLocked(const QString& stamp, const QString& text)
{
    writingLog = true;
    stream_ << stamp << text << '\n';
    stream_.flush();
    writingLog = false;
}

std::unique_ptr<Logger> installLogger()
{
    return std::make_unique<Logger>();
}

void closeLogger(std::unique_ptr<Logger>& logger)
{
    logger.reset();
}

QString logEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\')
            escaped += QLatin1String("\\\\");
        else if (u == '\n')
            escaped += QLatin1String("\\n");
        else if (u == '\r')
            escaped += QLatin1String("\\r");
        else if (u == '\t')
            escaped += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029) // C0, DEL, C1 (CSI, NEL)
            escaped += QStringLiteral("\\x%1").arg(unsigned(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString logTimeStamp()
{
    return Clock::current().now().toString(QStringLiteral("hh:mm:ss.zzz "));
}

LogLine::LogLine() : stamp_(logTimeStamp()), out_(&text_) {}

LogLine::~LogLine()
{
    try {
        out_.flush();
        if (writingLog) {
            writeToStandardError(stamp_ + text_);
            return;
        }
        std::lock_guard lock(logMutex());
        if (currentLogger)
            currentLogger->writeLocked(stamp_, text_);
    } catch (...) {
        // A line that cannot be written is lost; the statement that wrote it goes on.
    }
}

LogLine appLog()
{
    return LogLine();
}

void logLine(Logger* logger, const QString& text)
{
    if (!logger)
        return;
    const QString stamp = logTimeStamp();
    if (writingLog) {
        writeToStandardError(stamp + text);
        return;
    }
    std::lock_guard lock(logMutex());
    logger->writeLocked(stamp, text);
}

void installMessageRouting(const MessageSwitches& console, Logger& logger,
                           const MessageSwitches& file)
{
    std::lock_guard lock(logMutex());
    logger.consoleSwitches_ = console;
    logger.fileSwitches_ = file;
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    if (!logger.routing_)
        logger.previousHandler_ = previous;
    logger.routing_ = true;
}

MessageSwitches startUpConsoleSwitches()
{
    return {{QtDebugMsg, false}, {QtWarningMsg, false}, {QtCriticalMsg, false},
            {QtFatalMsg, false}, {QtInfoMsg, false}};
}

MessageSwitches startUpFileSwitches()
{
    return {{QtDebugMsg, false}, {QtWarningMsg, true}, {QtCriticalMsg, true},
            {QtFatalMsg, true}, {QtInfoMsg, false}};
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (writingLog) {
        writeToStandardError(message);
    } else {
        const QString stamp = logTimeStamp();
        std::lock_guard lock(logMutex());
        if (!currentLogger)
            return;
        if (switchedOn(currentLogger->consoleSwitches_, type))
            writeToStandardError(message);
        if (switchedOn(currentLogger->fileSwitches_, type))
            currentLogger->writeLocked(stamp, message);
    }
    if (type == QtFatalMsg)
        std::abort();
}

QString logFilePath(const Logger* logger)
{
    return logger ? logger->filePath() : QString();
}

QString dumpPathForLog(const Logger* logger)
{
    QString path = logFilePath(logger);
    if (!path.endsWith(QLatin1String(".txt")))
        return {};
    path.chop(4);
    return path + ".dmp";
}

bool dumpFilePath(char* buffer, std::size_t size)
{
    if (size == 0)
        return false;
    const QByteArray path = QFile::encodeName(dumpPathForLog(Logger::instance()));
    const bool fits = !path.isEmpty() && std::size_t(path.size()) < size;
    if (fits)
        std::memcpy(buffer, path.constData(), std::size_t(path.size()) + 1);
    else
        buffer[0] = '\0';
    return fits;
}
