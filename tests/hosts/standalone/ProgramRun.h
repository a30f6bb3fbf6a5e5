#pragma once
// Runs the real tessaro3 in a private state folder and reads its log back.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

/// Runs the real program in a private state folder; its log is read back.
class ProgramRun {
public:
    explicit ProgramRun(const QString& folder) : folder_(folder) {}

    /// The exit code; -1 when it ran past the timeout (killed), -2 when it crashed.
    int run(const QStringList& arguments, const QString& script = {}, int timeoutMs = 180000)
    {
        QProcess process;
        start(process, arguments, script);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    /// Starts the program in `process`, offscreen, with its log in the private folder.
    void start(QProcess& process, const QStringList& arguments, const QString& script = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!script.isEmpty())
            environment.insert("TESSARO_TEST_SCRIPT", script);
        environment.insert("XDG_STATE_HOME", folder_ + "/state");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        process.start(TESSARO3_PROGRAM, arguments);
    }

    /// Runs in the program's process before it starts (limits for it alone).
    std::function<void()> childSetup;

    QString log() const
    {
        QDir logs(folder_ + "/state/Tessaro3");
        const QStringList names = logs.entryList({"20*.txt"}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            return {};
        QFile file(logs.filePath(names.last()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString folder_;
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

/// A control file naming the input and output image.
inline QByteArray controlFile(const char* in, const char* out)
{
    return QByteArray("<job><image id=\"imageIn\" src=\"") + in
        + "\"/><image id=\"imageOut\" src=\"" + out + "\"/></job>";
}
