// The program's settings format: the toolkit's INI files read and written unchanged, and a
// write that fails part way leaves the stored file as it was.
#include "io/SettingsFormat.h"

#include "io/IniText.h"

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
        // What the escapes and markers of the INI text are for.
        {QString::fromUtf8("Grüße/Schlüssel €"), QString::fromUtf8("Wert ü € 😀")},
        {"Text/Zero then digits", QString::fromLatin1("a\0" "1b", 4)},
        {"Text/Controls", QString("\x01" "a\x7f \v\f\a\b\r")},
        {"Text/Blank", QString(" ")},
        {"Text/Comma", QString("a,b")},
        {"Key;with=odd\"chars", 1},
        {"Lists/Empty", QStringList()},
        {"Lists/One empty", QStringList{""}},
        {"Lists/Mixed", QVariantList{1, 2.5, true, QSize(1, 2), QByteArray("b")}},
        {"Lists/One", QVariantList{7}},
        {"Lists/At", QStringList{"@x", "y z"}},
        {"Number/Big", qint64(1) << 40},
        {"Number/Float", 0.1f},
        {"Invalid", QVariant()},
        {"Bytes/Empty", QByteArray()},
        {"Time/Saved", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))},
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

// Texts the toolkit's writer never makes, as a person or another program may leave them. A
// key no store can name ("=novalue", "[]") is not read.
TEST_F(SettingsFormatTest, HandWrittenTextsReadAsThePlainReaderReadsThem)
{
    const QByteArray texts[] = {
        "[General]\nA = 1 \n  B\t=\t2\t\n",
        "; comment\nA=a;comment\nB=\"a;b\"\nC=1;\n",
        "[G]\nA=\"quoted, with comma\"\nB=1,2,3\nC=\" x \" , y ,z \nD=1\\,2\n",
        "A=x\\\n y\nB=\"multi\nline\"\nC=a\\ \nD=  \n",
        "[G%20H]\nA=1\n[%General]\nB=1\n[General]\nx=1\n[general]\ny=1\n[%Ge]\nC=1\n",
        "A=1\nA=2\n[G]\nA=1\n[H]\nB=1\n[G]\nB=2\n",
        "\xef\xbb\xbf" "A=1\nA\\B=1\nk=v\r\nl=w\r\n",
        "A=\\x41\\n\\t\\101\\q\nB=\\x\nC=\\xFFFFF\nD=a  \\",
        "a=@ByteArray(xyz)\nb=@Variant(junk)\nc=@Rect(1 2)\nd=@Size(1 2 3)\ne=@@\nf=@\n"
        "g=@Point(1 2)x\nh=@x,@y\ni=@@x,@@y\nj=\"\"\n",
        "A=%41\n%41=1\n%U0041x=2\n%=3\n%4=4\n%zz=5\n[ spaced ]\nA=1\n",
        "=novalue\nB=1\n[G]\n=x\n[]\nA=1\n/A=1\nB//C=1\nD/=2\n[/G/]\nA=1\n",
        "[G\nA=1\nnoequals\n[a]b=1\nc=2\nA=\"unterminated\n",
        QByteArray("Keep=1\n\0\xff\xfe[\x01]=\x02\n\x80=\n[\n=\n\\", 23),
        "\xc3\xa4=1\n[\xc3\xb6]\n\xc3\xbc=\xc3\x9f\n",
        // Items are read as they stand once one of them starts with a single '@'.
        "[g]\nl=@@Rect(1 2 3 4), @ByteArray(x)\nm=@@a, @@b\n",
        // Sections are read in the order of their names, not of the text.
        "[a]\nb=1\n[General]\na\\b=2\n[c d]\nk=1\n[c]\nd\\k=2\n",
        // A key loses \f and \v at either end; a byte order mark goes, the blank after it not.
        "\xef\xbb\xbf k =1\n\fa\v=2\nb\f\t=3\n",
    };
    int run = 0;
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.constData());
        const QString name = path(QString("text-%1.conf").arg(++run));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const QSettings plain(name, QSettings::IniFormat);
        QSettings::SettingsMap wanted;
        for (const QString& key : plain.allKeys()) {
            if (!key.isEmpty() && !key.startsWith('/') && !key.endsWith('/') && !key.contains("//"))
                wanted.insert(key, plain.value(key));
        }
        EXPECT_EQ(initext::parse(text), wanted);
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

// With one descriptor left the toolkit can open the stored file and no other: the text is
// read from what it opened, whole, so the run keeps every stored key and writes them back.
// (Copied into a file of its own for the toolkit's reader, it was not read and the run's
// keys went unsaved.)
TEST_F(SettingsFormatTest, FileReadWithOneDescriptorLeftKeepsEveryKey)
{
    {
        QSettings settings(path("stored.conf"), settingsformat::checkedIni());
        writeKeys(settings, typicalKeys());
    }
    ASSERT_TRUE(QFile::copy(path("stored.conf"), path("one-left.conf")));
    std::unique_ptr<QSettings> settings;
    {
        const OneDescriptorLeft oneLeft;
        ASSERT_TRUE(oneLeft.active());
        settings = std::make_unique<QSettings>(path("one-left.conf"), settingsformat::checkedIni());
    }
    EXPECT_EQ(settings->status(), QSettings::NoError);
    EXPECT_EQ(settings->value("PersistVersion"), 3);
    settings->setValue("UI/Maximized", false);
    settings->sync();
    EXPECT_EQ(settings->status(), QSettings::NoError);
    settings.reset();
    const QByteArray saved = readFile(path("one-left.conf"));
    EXPECT_TRUE(saved.contains("Maximized=false") && saved.contains("PersistVersion=3"))
        << saved.constData();
}

// The settings folder on its own small file system, filled up: the save file's closing flush
// is what fails.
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
