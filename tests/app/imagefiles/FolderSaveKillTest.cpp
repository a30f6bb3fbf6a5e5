// A save into a held folder killed at any of its steps: a child process writes a large PNG
// (several bands, deflated on several threads while the first are written) and kills
// itself with SIGKILL at the chosen step (from the save's step hook); afterwards the
// folder holds the old file or the whole new one, and no other name. A folder whose file
// system makes no unnamed files is written through a hidden name.
#include "io/CutoutWriter.h"
#include "io/FolderSaveFile.h"
#include "imagefiles/NoisePixels.h"
#include "io/RgbaView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace folder_save_kill_test {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int stepsSeen = 0;
int killAtStep = -1;

void countStep()
{
    if (stepsSeen++ == killAtStep)
        ::raise(SIGKILL);
}

using Save = bool (*)(const RgbaView8&, const HeldFolder&, const QString&, CutoutFormat, QString*);

// Forks a child that runs the save and is killed at `step` (never when it is past the last).
// Answers whether it was killed; a child that got through answers false.
bool killedAt(Save save, const RgbaView8& view, const HeldFolder& folder, int step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        stepsSeen = 0;
        killAtStep = step;
        setFolderSaveStepHookForTesting(&countStep);
        const bool saved = save(view, folder, "out.png", CutoutFormat::Png, nullptr);
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed in the child";
    return false;
}

// The steps of one save, counted in this process.
int stepsOf(Save save, const RgbaView8& view, const HeldFolder& folder)
{
    stepsSeen = 0;
    killAtStep = -1;
    setFolderSaveStepHookForTesting(&countStep);
    EXPECT_TRUE(save(view, folder, "out.png", CutoutFormat::Png, nullptr));
    setFolderSaveStepHookForTesting(nullptr);
    return stepsSeen;
}

// Kill points spread over the writes, and every one of the last steps (sync, link, rename,
// the folder's sync).
std::set<int> killPoints(int steps)
{
    std::set<int> points;
    for (int i = 0; i < 16; ++i)
        points.insert(i * steps / 16);
    for (int step = std::max(0, steps - 6); step <= steps; ++step)
        points.insert(step);
    return points;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

TEST(FolderSaveKill, AKilledSaveLeavesTheOldFileOrTheWholeNewOneAndNoOtherName)
{
    RgbaBuffer8 pixels = noisePixels(1280, 960, 11); // five bands of the cut-out's PNG
    const RgbaView8 view = pixels.view();
    const QByteArray old = "the old output";
    const struct {
        const char* what;
        Save save;
        bool oldFile; // an old output is there before the save
    } cases[] = {
        {"a write over an old file", &writeRgbaFile, true},
        {"a write of a new file", &writeRgbaFile, false},
        {"a trial beside an old file", &tryRgbaFile, true},
        {"a trial of a new name", &tryRgbaFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.png");
        const HeldFolder folder = HeldFolder::open(dir.path());
        ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
        ASSERT_TRUE(writeRgbaFile(view, folder, "out.png", CutoutFormat::Png, nullptr));
        const QByteArray whole = contents(target);
        ASSERT_GT(whole.size(), 4 << 20);
        const auto prepare = [&] {
            return c.oldFile ? writeFile(target, old) : !QFile::exists(target) || QFile::remove(target);
        };
        ASSERT_TRUE(prepare());
        const int steps = stepsOf(c.save, view, folder);
        ASSERT_GT(steps, 16) << "the save is written in many pieces";
        const bool trial = c.save == &tryRgbaFile;
        for (const int step : killPoints(steps)) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(prepare());
            const bool killed = killedAt(c.save, view, folder, step);
            EXPECT_EQ(killed, step < steps);
            const QStringList names =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (!c.oldFile && (trial || killed) && names.isEmpty())
                continue; // nothing was there, nothing is
            ASSERT_EQ(names, QStringList{"out.png"});
            const QByteArray now = contents(target);
            if (trial || !killed)
                EXPECT_EQ(now, trial ? (c.oldFile ? old : QByteArray()) : whole);
            else
                EXPECT_TRUE(now == whole || (c.oldFile && now == old)) << now.size() << " bytes";
            EXPECT_FALSE(trial && !c.oldFile) << "a trial made the output's name";
        }
    }
}

// A file system without unnamed files (vfat, some network file systems) is still written:
// through a hidden name of its own, renamed over the output, and gone after the trial, the
// write and a refused write alike.
TEST(FolderSaveKill, AFolderWithoutUnnamedFilesIsWrittenThroughAHiddenName)
{
    setUnnamedFilesRefusedForTesting(true);
    struct Restore {
        ~Restore() { setUnnamedFilesRefusedForTesting(false); }
    } restore;
    QTemporaryDir dir;
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    const auto names = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    RgbaBuffer8 pixels = noisePixels(64, 64, 11);
    const QString target = dir.filePath("out.png");
    for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "over an old file" : "a new name");
        if (oldFile) {
            ASSERT_TRUE(writeRgbaFile(noisePixels(8, 8, 11).view(), folder, "out.png", CutoutFormat::Png, nullptr));
        }
        const QByteArray before = contents(target);
        QString reason;
        ASSERT_TRUE(tryRgbaFile(pixels.view(), folder, "out.png", CutoutFormat::Png, &reason)) << reason.toStdString();
        EXPECT_EQ(contents(target), before);
        EXPECT_EQ(names(), oldFile ? QStringList{"out.png"} : QStringList());
        ASSERT_TRUE(writeRgbaFile(pixels.view(), folder, "out.png", CutoutFormat::Png, &reason)) << reason.toStdString();
        EXPECT_EQ(names(), QStringList{"out.png"});
        EXPECT_GT(contents(target).size(), before.size());
        ASSERT_TRUE(QFile::remove(target));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("out.png"));
    QString reason;
    EXPECT_FALSE(writeRgbaFile(pixels.view(), folder, "out.png", CutoutFormat::Png, &reason));
    EXPECT_EQ(names(), QStringList{"out.png"});
}

} // namespace folder_save_kill_test

} // namespace
