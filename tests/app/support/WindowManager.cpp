#include "WindowManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

QString xprop(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QList<quint64> windowIds(const QString& text)
{
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(text.section(QLatin1Char('#'), 1)); it.hasNext();)
        ids.append(it.next().captured().toULongLong(nullptr, 16));
    return ids;
}

// The root keeps the property after a manager has gone: its check window must still exist.
bool managerRuns()
{
    const QList<quint64> check = windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
    return !check.isEmpty()
           && !xprop({QStringLiteral("-id"), QString::number(check.first()), QStringLiteral("_NET_WM_NAME")}).isEmpty();
}

} // namespace

RunningWindowManager::RunningWindowManager()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        failure_ = "needs an X server: the xvfb-labelled test runs it under xvfb-run";
        return;
    }
    for (const char* program : {"openbox", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            failure_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    if (managerRuns()) {
        failure_ = "another window manager runs on this display";
        return;
    }
    openbox_.setProgram(QStringLiteral("openbox"));
    openbox_.setArguments({QStringLiteral("--sm-disable")});
    openbox_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox_.start();
    if (!openbox_.waitForStarted(5000)) {
        failure_ = "openbox did not start";
        return;
    }
    QElapsedTimer timer;
    timer.start();
    while (!managerRuns()) {
        if (timer.elapsed() > 10000 || openbox_.state() != QProcess::Running) {
            failure_ = "openbox did not take the screen";
            return;
        }
        QThread::msleep(50);
    }
}

RunningWindowManager::~RunningWindowManager()
{
    if (openbox_.state() == QProcess::NotRunning)
        return;
    openbox_.terminate();
    if (!openbox_.waitForFinished(5000)) {
        openbox_.kill();
        openbox_.waitForFinished(5000);
    }
}

QList<quint64> RunningWindowManager::stackingOrder()
{
    return windowIds(xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

quint64 RunningWindowManager::transientFor(quint64 window)
{
    const QList<quint64> ids = windowIds(xprop(
        {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")}));
    return ids.isEmpty() ? 0 : ids.first();
}

QString RunningWindowManager::wmState(quint64 window)
{
    return xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
}
