// The program's settings format: the toolkit's INI files read and written unchanged, and a
// write that fails part way leaves the stored file as it was.
#include "support/SettingsFormat.h"

#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the program stores: window geometry and state, recent lists, option values, colours,
// and keys with blanks and slashes in and out of groups.
QSettings::SettingsMap typicalKeys()
{
    QByteArray geometry;
    for (int i = 0; i < 256; ++i)
        geometry.append(char(i));
    return {
        {"Application Location", QString("/opt/tessaro3/bin/../../../")},
        {"PersistVersion", 3},
        {"UI/MainWindowGeometry", geometry},
        {"UI/MainWindowState", QByteArray("\0\0\0\xff state", 11)},
        {"UI/Maximized", true},
        {"UI/NormalGeometry", QRect(10, 20, 1280, 960)},
        {"UI/Navigator/Size", QSize(240, 180)},
        {"UI/Navigator/Position", QPoint(-12, 40)},
        {"FileHandling/RecentFiles",
         QStringList{"/home/me/a photo.jpg", "/home/me/b,c.png", "/home/me/grüße.tif"}},
        {"FileHandling/RecentProjects", QStringList{"/home/me/only one.qrp"}},
        {"FileHandling/LastImageDir", QString("/home/me/Pictures")},
        {"Key with spaces", QString(" padded value ")},
        {"General/Setting", QString("in a group named General")},
        {"EdgeDetectionOptions/EdgeContrast/High", 40},
        {"BlendingOptions/Hair SpeedWarning", false},
        {"Colors/Keep Mask", QColor(0, 200, 0, 128)},
        {"Colors/Custom", 4294967295u},
        {"Text/Special", QString("a;b=c\"d\\e\nf\tg")},
        {"Text/At", QString("@ByteArray(not bytes)")},
        {"Text/Empty", QString()},
        {"Number/Opacity", 0.35},
    };
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeKeys(QSettings& settings, const QSettings::SettingsMap& keys)
{
    for (auto i = keys.cbegin(); i != keys.cend(); ++i)
        settings.setValue(i.key(), i.value());
    settings.sync();
}

class SettingsFormatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

TEST_F(SettingsFormatTest, FileOfThePlainWriterReadsBackWithEveryKey)
{
    {
        QSettings old(path("old.conf"), QSettings::IniFormat);
        writeKeys(old, typicalKeys());
    }
    // Each reader gets its own copy: the toolkit keeps what it has read or written of a file
    // by name and reads it again only when it changed.
    ASSERT_TRUE(QFile::copy(path("old.conf"), path("plain.conf")));
    ASSERT_TRUE(QFile::copy(path("old.conf"), path("checked.conf")));
    const QSettings plain(path("plain.conf"), QSettings::IniFormat);
    const QSettings checked(path("checked.conf"), settingsformat::checkedIni());

    EXPECT_EQ(checked.status(), QSettings::NoError);
    ASSERT_EQ(checked.allKeys(), plain.allKeys());
    for (const QString& key : plain.allKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(checked.value(key), plain.value(key));
    }
    EXPECT_EQ(checked.value("UI/NormalGeometry").toRect(), QRect(10, 20, 1280, 960));
    EXPECT_EQ(checked.value("FileHandling/RecentFiles").toStringList(),
              typicalKeys().value("FileHandling/RecentFiles").toStringList());
}

TEST_F(SettingsFormatTest, WritesTheBytesOfThePlainWriter)
{
    const QSettings::SettingsMap keys = typicalKeys();
    {
        QSettings plain(path("plain.conf"), QSettings::IniFormat);
        writeKeys(plain, keys);
        QSettings checked(path("checked.conf"), settingsformat::checkedIni());
        writeKeys(checked, keys);
        EXPECT_EQ(checked.status(), QSettings::NoError);
    }
    const QByteArray plainBytes = readFile(path("plain.conf"));
    EXPECT_GT(plainBytes.size(), 1000);
    EXPECT_EQ(readFile(path("checked.conf")), plainBytes);

    // Read back (a copy under a new name) and written again by the program's format, the
    // file stays byte for byte.
    ASSERT_TRUE(QFile::copy(path("checked.conf"), path("again.conf")));
    {
        QSettings again(path("again.conf"), settingsformat::checkedIni());
        again.setValue("UI/Maximized", false);
        again.sync();
        again.setValue("UI/Maximized", true);
        again.sync();
        EXPECT_EQ(again.status(), QSettings::NoError);
    }
    EXPECT_EQ(readFile(path("again.conf")), plainBytes);
}

TEST_F(SettingsFormatTest, ChangedStoredFileGetsThePlainWritersBytes)
{
    // A first run stores the groups D and B, a later one adds A and C. (New file names: the
    // toolkit reads a name once per process.)
    {
        QSettings first(path("run1.conf"), QSettings::IniFormat);
        writeKeys(first, {{"D/key", 1}, {"B/key", 2}});
    }
    ASSERT_TRUE(QFile::copy(path("run1.conf"), path("run2.conf")));
    {
        QSettings second(path("run2.conf"), QSettings::IniFormat);
        writeKeys(second, {{"C/key", 3}, {"A/key", 4}, {"B/new", 5}, {"top", 6}});
    }
    // A third run changes, removes and adds keys, once with each writer.
    ASSERT_TRUE(QFile::copy(path("run2.conf"), path("plain.conf")));
    ASSERT_TRUE(QFile::copy(path("run2.conf"), path("checked.conf")));
    for (const auto& [name, format] : {std::pair{"plain.conf", QSettings::IniFormat},
                                       std::pair{"checked.conf", settingsformat::checkedIni()}}) {
        QSettings third(path(name), format);
        third.remove("C/key");
        writeKeys(third, {{"D/key", 7}, {"AA/key", 8}});
    }
    const QByteArray plain = readFile(path("plain.conf"));
    EXPECT_TRUE(plain.contains("[AA]\nkey=8") && !plain.contains("[C]")) << plain.constData();
    EXPECT_EQ(readFile(path("checked.conf")), plain);
}

TEST_F(SettingsFormatTest, TextsOfTheSameSizeParsedInTurnAreNotMixedUp)
{
    // The in-memory files come back under the same descriptor name.
    for (const char* text : {"[General]\nID=install-1\n", "[General]\nID=install-2\n"}) {
        QSettings::SettingsMap keys;
        ASSERT_TRUE(settingsformat::parseIni(text, keys));
        EXPECT_EQ(keys.value("ID").toString(), QString(text).mid(13, 9));
    }
}

// A device that fills up while the file is written: the stored file stays whole and the
// store says it could not write. With the toolkit's own INI writing the file was cut.
TEST_F(SettingsFormatTest, WriteOnAFillingDeviceKeepsTheStoredFile)
{
    {
        QSettings settings(path("stored.conf"), settingsformat::checkedIni());
        writeKeys(settings, typicalKeys());
    }
    const QByteArray stored = readFile(path("stored.conf"));
    ASSERT_GT(stored.size(), 1000);
    // Room for the lock file, not for the new settings, which are 200 bytes longer.
    const QString longer = "/home/me/Pictures/" + QString(200, 'p');
    for (const rlim_t limit : {rlim_t(stored.size() / 2), rlim_t(stored.size() + 100)}) {
        SCOPED_TRACE(limit);
        const QString file = path(QString("full-%1.conf").arg(limit));
        ASSERT_TRUE(QFile::copy(path("stored.conf"), file));
        QSettings settings(file, settingsformat::checkedIni());
        settings.setValue("FileHandling/LastImageDir", longer);
        {
            const FileSizeLimit full(limit);
            ASSERT_TRUE(full.active());
            settings.sync();
        }
        EXPECT_EQ(settings.status(), QSettings::AccessError);
        EXPECT_EQ(readFile(file), stored);
    }
}

// While it lives, one more file descriptor can be opened and no second.
class OneDescriptorLeft {
public:
    OneDescriptorLeft()
    {
        const int lowestFree = ::dup(0);
        if (lowestFree < 0 || getrlimit(RLIMIT_NOFILE, &saved_) != 0)
            return;
        ::close(lowestFree);
        rlimit one = saved_;
        one.rlim_cur = rlim_t(lowestFree) + 1;
        active_ = setrlimit(RLIMIT_NOFILE, &one) == 0;
    }
    ~OneDescriptorLeft()
    {
        if (active_)
            setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};

// The toolkit opens the stored file, but its text cannot be copied for reading: the run
// starts without the stored keys, and the file is not written over with this run's only.
TEST_F(SettingsFormatTest, FileThatCouldNotBeReadIsNotWrittenOver)
{
    {
        QSettings settings(path("stored.conf"), settingsformat::checkedIni());
        writeKeys(settings, typicalKeys());
    }
    const QByteArray stored = readFile(path("stored.conf"));
    ASSERT_TRUE(QFile::copy(path("stored.conf"), path("unread.conf")));
    std::unique_ptr<QSettings> settings;
    {
        const OneDescriptorLeft oneLeft;
        ASSERT_TRUE(oneLeft.active());
        settings = std::make_unique<QSettings>(path("unread.conf"), settingsformat::checkedIni());
    }
    EXPECT_EQ(settings->status(), QSettings::FormatError);
    EXPECT_FALSE(settings->contains("PersistVersion"));
    settings->setValue("UI/Maximized", false);
    settings->sync();
    EXPECT_EQ(readFile(path("unread.conf")), stored);

    // Read whole again (changed on disk since), the file takes the run's changes.
    settings.reset();
    QFile touched(path("unread.conf"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
    touched.close();
    settings = std::make_unique<QSettings>(path("unread.conf"), settingsformat::checkedIni());
    settings->setValue("UI/Maximized", false);
    settings->sync();
    EXPECT_EQ(settings->status(), QSettings::NoError);
    EXPECT_TRUE(readFile(path("unread.conf")).contains("Maximized=false"));
}

// The settings folder on its own small file system, filled up, with room left for the
// scratch text elsewhere: the save file's closing flush is what fails.
TEST_F(SettingsFormatTest, FlushOnAFullFileSystemKeepsTheStoredFile)
{
    const QString mountPoint = path("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): "
                     << std::strerror(errno);
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{mountPoint};

    const QString file = mountPoint + "/Tessaro3.conf";
    {
        QSettings settings(file, settingsformat::checkedIni());
        writeKeys(settings, typicalKeys());
    }
    const QByteArray stored = readFile(file);
    // Fill the file system up to 8 KB: a lock file fits, the new settings do not.
    {
        QFile filler(mountPoint + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(filler.size() / 4096 * 4096 - 2 * 4096));
    }
    QSettings settings(file, settingsformat::checkedIni());
    settings.setValue("Text/Long", QString(8000, 'y'));
    settings.sync();

    EXPECT_EQ(settings.status(), QSettings::AccessError);
    EXPECT_EQ(readFile(file), stored);
}

} // namespace
