// What a save into a held folder leaves there and how it writes: names that are no regular
// file are refused and kept, hidden names of killed saves go at the next save (and those of
// saves still going stay), the writes are large, and the folder is synced once the name is in.
#include "io/CheckedWrites.h"
#include "io/CutoutWriter.h"
#include "io/FolderSaveFile.h"
#include "imagefiles/NoisePixels.h"
#include "io/RgbaView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace folder_save_file_test {

QStringList namesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The hidden names this program's saves make.
QStringList ownHiddenNames(const QString& dir)
{
    static const QRegularExpression own(QStringLiteral("^\\.tessaro3-[0-9a-z]{1,13}\\.part$"));
    QStringList names;
    for (const QString& name : namesIn(dir))
        if (own.match(name).hasMatch() && QFileInfo(dir + '/' + name).isFile())
            names << name;
    return names;
}

mode_t typeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

bool makeSocket(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// An output name that is a pipe, a socket or a device is no file to replace: the trial and the
// write refuse it in the words an input of that kind is refused with, and it stays as it was.
TEST(FolderSaveFile, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    const struct {
        const char* name;
        const char* kind;
        mode_t type;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"pipe.png", "a pipe", S_IFIFO, [](const QByteArray& path) { return ::mkfifo(path, 0600) == 0; }},
        {"socket.png", "a socket", S_IFSOCK, &makeSocket},
        // Making a device node takes privilege; without it this case is not run.
        {"device.png", "a device", S_IFCHR,
         [](const QByteArray& path) { return ::mknod(path, S_IFCHR | 0600, makedev(1, 3)) == 0; }},
    };
    RgbaBuffer8 pixels = noisePixels(16, 16, 5);
    QStringList made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (!c.make(QFile::encodeName(path))) {
            ASSERT_EQ(c.type, S_IFCHR) << std::strerror(errno);
            continue;
        }
        made << c.name;
        for (const auto save : {&tryRgbaFile, &writeRgbaFile}) {
            QString reason;
            EXPECT_FALSE(save(pixels.view(), folder, c.name, CutoutFormat::Png, &reason));
            EXPECT_EQ(reason, QString("It is not a regular file but %1, so it was not opened.").arg(c.kind));
            EXPECT_EQ(typeOf(path), c.type);
        }
    }
    made.sort();
    EXPECT_EQ(namesIn(dir.path()), made);
}

int stepsSeen = 0;
int stopAtStep = -1;
int stopSignal = SIGKILL;

void stopAtChosenStep()
{
    if (stepsSeen++ == stopAtStep)
        ::raise(stopSignal);
}

// Forks a child that writes `name` through a hidden name of its own (as on a file system
// without unnamed files) and raises `signal` in the middle of the write. Answers its pid. The
// child draws `draws` random numbers first: forked children share the random sequence, and
// so would make the same hidden name.
pid_t saveStoppedMidway(const HeldFolder& folder, const RgbaView8& view, const QString& name, int signal,
                        int draws = 0)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < draws; ++i)
            QRandomGenerator::global()->generate64();
        setUnnamedFilesRefusedForTesting(true);
        stepsSeen = 0;
        stopAtStep = 2; // the file made and one piece written
        stopSignal = signal;
        setFolderSaveStepHookForTesting(&stopAtChosenStep);
        ::_exit(writeRgbaFile(view, folder, name, CutoutFormat::Png, nullptr) ? 0 : 1);
    }
    return child;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A save killed while its hidden name is in the folder leaves that name behind; the next save
// there removes it before it makes its own, so kills never pile up, and a save that gets
// through leaves none. Names that are not quite this program's own stay.
TEST(FolderSaveFile, HiddenNamesOfKilledSavesGoAtTheNextSave)
{
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    const QStringList foreign = {".tessaro3-abc.part.keep", ".tessaro3-ABC.part", ".tessaro4-abc.part",
                                 "tessaro3-abc.part", ".tessaro3-.part", ".tessaro3-abcdefghijklmn.part",
                                 ".tessaro3-ab_c.part", ".tessaro3-abc.parts"};
    for (const QString& name : foreign)
        ASSERT_TRUE(writeText(dir.filePath(name), "not ours"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".tessaro3-dir.part")); // our pattern, but no file
    RgbaBuffer8 pixels = noisePixels(256, 256, 5);
    QStringList left;
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        const pid_t child = saveStoppedMidway(folder, pixels.view(), "out.png", SIGKILL, kill);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save got through";
        const QStringList hidden = ownHiddenNames(dir.path());
        ASSERT_EQ(hidden.size(), 1) << hidden.join(' ').toStdString();
        EXPECT_FALSE(left.contains(hidden.front())) << "the one left before is gone";
        left = hidden;
    }
    QString reason;
    ASSERT_TRUE(writeRgbaFile(pixels.view(), folder, "out.png", CutoutFormat::Png, &reason)) << reason.toStdString();
    QStringList expected = foreign;
    expected << ".tessaro3-dir.part" << "out.png";
    expected.sort();
    EXPECT_EQ(namesIn(dir.path()), expected);
    for (const QString& name : foreign) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "not ours") << name.toStdString();
    }
}

// The removal spares the hidden name of a save still going: one stopped in the middle of its
// write keeps its file while another save in the folder runs, and puts it in place once it
// goes on.
TEST(FolderSaveFile, TheHiddenNameOfASaveStillGoingStays)
{
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    RgbaBuffer8 pixels = noisePixels(256, 256, 5);
    const pid_t child = saveStoppedMidway(folder, pixels.view(), "first.png", SIGSTOP);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const QStringList hidden = ownHiddenNames(dir.path());
    ASSERT_EQ(hidden.size(), 1);

    QString reason;
    EXPECT_TRUE(tryRgbaFile(pixels.view(), folder, "second.png", CutoutFormat::Png, &reason)) << reason.toStdString();
    EXPECT_TRUE(writeRgbaFile(pixels.view(), folder, "second.png", CutoutFormat::Png, &reason)) << reason.toStdString();
    EXPECT_EQ(ownHiddenNames(dir.path()), hidden);

    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stopped save failed";
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"first.png", "second.png"}));
    QFile first(dir.filePath("first.png"));
    QFile second(dir.filePath("second.png"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), second.readAll());
}

int writesSeen = 0;

void countWrite()
{
    ++writesSeen;
}

// The PNG writer hands over pieces of 4 and 8 bytes (the chunks' lengths, types and sums); a
// save, into a held folder or by its path, gathers them into large writes.
TEST(FolderSaveFile, ASaveWritesInLargePieces)
{
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    RgbaBuffer8 pixels = noisePixels(512, 512, 5);
    const RgbaView8 view = pixels.view();
    const std::pair<const char*, std::function<bool(QString*)>> saves[] = {
        {"into a held folder",
         [&](QString* reason) { return writeRgbaFile(view, folder, "out.png", CutoutFormat::Png, reason); }},
        {"by its path",
         [&](QString* reason) { return writeRgbaFile(view, dir.filePath("out.png"), CutoutFormat::Png, reason); }},
    };
    for (const auto& [what, save] : saves) {
        SCOPED_TRACE(what);
        writesSeen = 0;
        setFileWriteHookForTesting(&countWrite);
        QString reason;
        const bool saved = save(&reason);
        setFileWriteHookForTesting(nullptr);
        ASSERT_TRUE(saved) << reason.toStdString();
        const qint64 size = QFileInfo(dir.filePath("out.png")).size();
        ASSERT_GT(size, 1 << 20);
        EXPECT_LE(writesSeen, size / (16 * 1024) + 2) << size << " bytes";
    }
}

struct SyncSeen {
    bool folder = false; // of a folder, not of a file
    ino_t inode = 0;
    ino_t nameInode = 0; // what "out.png" in the watched folder was at the sync
};
std::vector<SyncSeen> syncsSeen;
int watchedFolder = -1;

void recordSync(int fd)
{
    struct stat status {};
    struct stat name {};
    SyncSeen seen;
    if (::fstat(fd, &status) == 0) {
        seen.folder = S_ISDIR(status.st_mode);
        seen.inode = status.st_ino;
    }
    if (::fstatat(watchedFolder, "out.png", &name, AT_SYMLINK_NOFOLLOW) == 0)
        seen.nameInode = name.st_ino;
    syncsSeen.push_back(seen);
}

// The new name reaches the disk only with its folder: after a crash that follows the rename the
// old file could come back. The folder is synced, and only once the name leads to the new file.
TEST(FolderSaveFile, TheFolderIsSyncedOnceTheNameIsIn)
{
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    struct stat folderStatus {};
    ASSERT_EQ(::fstat(folder.descriptor(), &folderStatus), 0);
    watchedFolder = folder.descriptor();
    RgbaBuffer8 pixels = noisePixels(32, 32, 5);
    for (const char* what : {"a new name", "over an old file"}) {
        SCOPED_TRACE(what);
        syncsSeen.clear();
        setFileSyncHookForTesting(&recordSync);
        QString reason;
        const bool saved = writeRgbaFile(pixels.view(), folder, "out.png", CutoutFormat::Png, &reason);
        setFileSyncHookForTesting(nullptr);
        ASSERT_TRUE(saved) << reason.toStdString();
        struct stat written {};
        ASSERT_EQ(::fstatat(folder.descriptor(), "out.png", &written, 0), 0);
        bool folderSynced = false;
        for (const SyncSeen& seen : syncsSeen)
            folderSynced = folderSynced
                        || (seen.folder && seen.inode == folderStatus.st_ino && seen.nameInode == written.st_ino);
        EXPECT_TRUE(folderSynced) << syncsSeen.size() << " syncs";
    }
}

// The folder held is found where it is now, whatever was renamed or linked into its old path.
TEST(FolderSaveFile, AHeldFolderTellsWhereItIsNow)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString sub = dir.filePath("sub");
    ASSERT_TRUE(QDir().mkdir(sub));
    const HeldFolder folder = HeldFolder::open(QFileInfo(sub).canonicalFilePath());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    EXPECT_EQ(folder.currentPath(), QFileInfo(sub).canonicalFilePath());
    ASSERT_TRUE(QDir().rename(sub, dir.filePath("held")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), sub));
    EXPECT_EQ(folder.currentPath(), QFileInfo(dir.filePath("held")).canonicalFilePath());
    EXPECT_TRUE(HeldFolder().currentPath().isEmpty());
}

} // namespace folder_save_file_test

} // namespace
