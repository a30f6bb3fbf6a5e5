// A 16-bit project written as a save in turn writes it (the PNGs of its buffers encoded by
// the write, on its thread), killed with SIGKILL in a child process while it encodes or at
// any of its writes: the folder then holds the old file or the whole new one and no other
// name. The whole file's images are the document's pixels, its 16-bit PNGs read by the
// toolkit as well as by the project's reader.
#include "io/BufferPng.h"
#include "io/CheckedWrites.h"
#include "io/VariantStream.h"
#include "model/ProjectFile.h"
#include "model/ProjectSnapshot.h"
#include "model/TsSourceImage.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace project_kill_test {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Noise packs badly: the PNGs are large and leave in several writes.
QImage noise64(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGBA64);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < 4 * width; ++x)
            row[x] = quint16(random());
    }
    return image;
}

// The snapshot a project save's turn takes of a document of two 16-bit images.
ProjectSnapshot wideSnapshot(const QImage& source, const QImage& working)
{
    ProjectSnapshot taken;
    taken.source = std::make_shared<TsSourceImage>(source);
    taken.working = std::make_shared<TsSourceImage>(working);
    taken.checkValue = taken.source->imageCheckValue();
    taken.state.insert("segImg_", taken.source->toVariantWithoutBufferPng());
    taken.state.insert("blendImg_", taken.working->toVariantWithoutBufferPng());
    taken.state.insert("resolution_", 1);
    return taken;
}

int stepsSeen = 0;
int killAtStep = -1;

void countStep()
{
    if (stepsSeen++ == killAtStep)
        ::raise(SIGKILL);
}

using Seam = void (*)(void (*)());

// Forks a child that writes the project and is killed at `step` of the seam's steps (never
// when the write has fewer). Answers whether it was killed.
bool killedAt(const ProjectSnapshot& taken, const QString& path, Seam seam, int step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        stepsSeen = 0;
        killAtStep = step;
        seam(&countStep);
        ::_exit(projectfile::writeProjectFile(taken, path).saved ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed in the child";
    return false;
}

int stepsOf(const ProjectSnapshot& taken, const QString& path, Seam seam)
{
    stepsSeen = 0;
    killAtStep = -1;
    seam(&countStep);
    EXPECT_TRUE(projectfile::writeProjectFile(taken, path).saved);
    seam(nullptr);
    return stepsSeen;
}

// The 16-bit pixels of an RGBA64 image in the buffers' channel order (blue, green, red, alpha).
QByteArray bufferOrder(const QImage& rgba64)
{
    QByteArray bytes;
    for (int y = 0; y < rgba64.height(); ++y) {
        const auto* row = reinterpret_cast<const quint16*>(rgba64.constScanLine(y));
        for (int x = 0; x < rgba64.width(); ++x) {
            const quint16 pixel[4] = {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
            bytes.append(reinterpret_cast<const char*>(pixel), sizeof pixel);
        }
    }
    return bytes;
}

QByteArray viewBytes(const RgbaView16& view)
{
    QByteArray bytes;
    for (int y = 0; y < view.height; ++y)
        bytes.append(reinterpret_cast<const char*>(view.row(y)), qsizetype(view.width) * view.kPixelBytes);
    return bytes;
}

// The whole file: its images' PNGs read back by the project's reader and by the toolkit.
void expectWholeProject(const QByteArray& file, const QImage& source, const QImage& working)
{
    QBuffer buffer;
    buffer.setData(file.mid(10)); // magic, version, check value
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QDataStream in(&buffer);
    variantstream::prepareStream(in);
    QVariant document;
    ASSERT_TRUE(variantstream::readVariant(in, &document));
    const QVariantMap map = document.toMap();
    for (const auto& [key, image] : {std::pair{"segImg_", source}, std::pair{"blendImg_", working}}) {
        SCOPED_TRACE(key);
        const QByteArray png = map[key].toMap()["imageImage_"].toByteArray();
        RgbaBuffer16 ours;
        ASSERT_TRUE(decodeRgbaPng(png, ours));
        EXPECT_EQ(viewBytes(ours.view()), bufferOrder(image));
        EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA64), image);
    }
}

// Kill points spread over the steps, and the last few of them.
std::vector<int> killPoints(int steps)
{
    std::vector<int> points;
    for (int step = 0; step <= steps; ++step)
        if (step % std::max(1, steps / 12) == 0 || step + 3 >= steps)
            points.push_back(step);
    return points;
}

TEST(ProjectKill, AKilledSixteenBitProjectWriteLeavesTheOldFileOrTheWholeNewOne)
{
    const QImage source = noise64(300, 200, 3);
    const QImage working = noise64(300, 200, 4);
    const ProjectSnapshot taken = wideSnapshot(source, working);
    QTemporaryDir dir;
    const QString target = dir.filePath("doc.qrlp");
    ASSERT_TRUE(projectfile::writeProjectFile(taken, target).saved);
    const QByteArray whole = contentsOf(target);
    ASSERT_GT(whole.size(), 2 * 300 * 200 * 8 * 9 / 10) << "noise packs badly";
    expectWholeProject(whole, source, working);

    const QByteArray old = "the old project";
    const struct {
        const char* where;
        Seam seam;
    } seams[] = {
        {"encoding", &setBufferEncodeHookForTesting},
        {"writing", &setFileWriteHookForTesting},
    };
    for (const auto& s : seams) {
        SCOPED_TRACE(s.where);
        const int steps = stepsOf(taken, target, s.seam);
        ASSERT_GE(steps, 2) << "both images are encoded; the file leaves in pieces";
        for (const bool oldFile : {true, false}) {
            SCOPED_TRACE(oldFile ? "over an old file" : "a new file");
            for (const int step : killPoints(steps)) {
                SCOPED_TRACE(step);
                QFile::remove(target);
                if (oldFile) {
                    QFile file(target);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
                }
                const bool killed = killedAt(taken, target, s.seam, step);
                EXPECT_EQ(killed, step < steps);
                const QStringList names =
                    QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                if (killed && !oldFile) {
                    EXPECT_TRUE(names.isEmpty()) << names.join(", ").toStdString();
                    continue;
                }
                ASSERT_EQ(names, QStringList{"doc.qrlp"});
                EXPECT_EQ(contentsOf(target), killed ? old : whole);
            }
        }
    }
}

} // namespace project_kill_test

} // namespace
