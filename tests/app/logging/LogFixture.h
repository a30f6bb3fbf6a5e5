/*
 * Gives each logging test a state folder of its own, a stopped clock and a list of the Qt warnings
 * sent during it. SetUp changes the environment, the clock and the message handler, and TearDown
 * puts them back, so a derived SetUp has to call this one first. The static helpers plant files of
 * a chosen age or owner and read folders and files back for comparison.
 */
#pragma once

#include "support/Clock.h"
#include "support/LogFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

/// A private state folder (XDG_STATE_HOME) per test, a clock fixed at 00:30 on 10 February
/// 2026, and the toolkit's warnings caught instead of printed.
class LogFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        savedState_ = qgetenv("XDG_STATE_HOME");
        // An unset variable and an empty one both read as an empty array; this flag tells TearDown
        // whether to restore or to unset.
        hadState_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(statePath()));
        Clock::setForTesting(&clock_);
        warnings().clear();
        previousHandler_ = qInstallMessageHandler(catchMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        Clock::setForTesting(nullptr);
        if (hadState_)
            qputenv("XDG_STATE_HOME", savedState_);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    QString statePath() const { return root_.path() + "/state"; }
    QString folder() const { return statePath() + "/Tessaro3"; }

    // Static because a Qt message handler is a plain function that cannot reach the fixture. The
    // list outlives each test, hence the clear in SetUp.
    static QStringList& warnings()
    {
        static QStringList caught;
        return caught;
    }

    /// Writes `name` (relative to `dir`) and gives it the modification time `modified`.
    static QString plant(const QString& dir, const QString& name, const QDateTime& modified,
                         const QByteArray& contents = "old log\n")
    {
        QDir().mkpath(dir);
        const QString path = dir + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // Comes after the close, since a later write would replace the planted time.
        touch(path, modified);
        return path;
    }

    /// Sets the modification time of `path` itself (a link's own time, not its target's).
    static void touch(const QString& path, const QDateTime& modified)
    {
        // Access and modification time, in whole seconds: milliseconds in `modified` are dropped.
        const timespec times[2] = {{modified.toSecsSinceEpoch(), 0},
                                   {modified.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times,
                              AT_SYMLINK_NOFOLLOW),
                  0);
    }

    /// Gives `path` to the user "nobody"; false when this process may not (not root).
    static bool giveAway(const QString& path)
    {
        // A system without this user counts as a refusal too. lchown changes a link itself, not
        // its target.
        const passwd* nobody = ::getpwnam("nobody");
        return nobody && ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid,
                                  nobody->pw_gid) == 0;
    }

    // Folders are left out; System brings in broken links as well.
    static QStringList names(const QString& dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    // A file that cannot be opened reads as an empty string, just like an empty one.
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QDateTime now() const { return clock_.now(); }

    QTemporaryDir root_;
    FixedClock clock_{QDateTime(QDate(2026, 2, 10), QTime(0, 30))};

private:
    // Messages of other types are dropped while this handler is installed.
    static void catchMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            warnings() << text;
    }

    QByteArray savedState_;
    bool hadState_ = false;
    QtMessageHandler previousHandler_ = nullptr;
};
