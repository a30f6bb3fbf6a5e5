// JPEG files are decoded from the descriptor whose header was checked, and a file whose
// data ends before its last row opens with what was read and says so.
#include "ExifFixture.h"
#include "settings/SettingsTestSupport.h"
#include "support/LogCapture.h"

#include "io/ExifReader.h"
#include "io/ImageFileReader.h"
#include "io/MemoryBudget.h"
#include "model/TsSourceImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace jpeg_decode_test {

using namespace exiftest;

class JpegDecode : public ::testing::Test {
protected:
    void SetUp() override { exif::setDiagnostics(nullptr); }
    void TearDown() override { exif::setDiagnostics(stderr); }

    QString write(const Bytes& bytes, const QString& name)
    {
        const QString path = writeFile(QDir(dir_.path()), bytes, name);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    QTemporaryDir dir_;
    settingstest::ScriptedPrompter prompter_; // a box nobody expects fails the test
};

namespace {

Bytes withOrientation(const Bytes& jpeg, int orientation)
{
    return orientation ? splice(jpeg, app1(simpleBlock(false, {orientationEntry(orientation)}))) : jpeg;
}

// A picture with something in every row, so grey filler after a cut shows.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, (y * 3) % 256, (x + y) % 256));
    return image;
}

// The file whose header is checked, and the one the hook renames over it.
QString otherPath;
QString checkedPath;
bool hookDone = false;

void swapTheFile()
{
    hookDone = std::rename(QFile::encodeName(otherPath).constData(), QFile::encodeName(checkedPath).constData()) == 0;
}

// The bytes the hook writes over the checked file, in place (the same file, the descriptor
// already open on it).
Bytes rewriteWith;

void rewriteTheFile()
{
    QFile file(checkedPath);
    hookDone = file.open(QIODevice::WriteOnly)
              && file.write(reinterpret_cast<const char*>(rewriteWith.data()), qint64(rewriteWith.size()))
                     == qint64(rewriteWith.size());
}

// readToolkitImage(path) with hook run between the check and the decode (and done).
QImage readChangedAfterTheCheck(const QString& path, void (*hook)(), ImageReadProblem* problem)
{
    hookDone = false;
    setImageCheckedHookForTesting(hook);
    QImage image = readToolkitImage(path, problem);
    setImageCheckedHookForTesting(nullptr);
    EXPECT_TRUE(hookDone);
    return image;
}

} // namespace

// Another JPEG renamed over the file between the check of its header and the decode is
// never read: neither its pixels nor its orientation, on the plain and the turned decode.
TEST_F(JpegDecode, AFileSwappedInAfterTheCheckIsNotRead)
{
    const Bytes blocks = fourBlockJpeg(); // 64 x 32
    const Bytes other = encodedJpeg(gradient(40, 24));
    const struct {
        const char* name;
        Bytes checked;
        Bytes swappedIn;
    } cases[] = {
        {"plain, a turned file swapped in", blocks, withOrientation(other, 6)},
        {"turned, a plain file swapped in", withOrientation(blocks, 6), other},
        {"mirrored, a turned file swapped in", withOrientation(blocks, 2), withOrientation(other, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = write(c.checked, QStringLiteral("expected.jpg"));
        checkedPath = write(c.checked, QStringLiteral("photo.jpg"));
        otherPath = write(c.swappedIn, QStringLiteral("other.jpg"));
        ImageReadProblem problem;
        const QImage image = readChangedAfterTheCheck(checkedPath, swapTheFile, &problem);
        EXPECT_FALSE(problem);
        EXPECT_TRUE(image == readAsToolkit(expected, true)) << "size " << image.width() << " x " << image.height();
    }
}

// The decoder checks the size that the frame it decodes claims, with the program's pixel
// limit and memory check, before any memory is taken for it: a file rewritten in place after
// its header was checked is refused with the program's own message.
TEST_F(JpegDecode, AFrameClaimingTooMuchAfterTheCheckIsRefused)
{
    const ScopedPhysicalMemory memory(std::uint64_t{1} << 30);
    const struct {
        const char* name;
        int orientation;
        int width, height;
        ImageReadProblem::Kind kind;
        const char* message;
    } cases[] = {
        {"past the pixel limit", 0, 20000, 20000, ImageReadProblem::TooLarge,
         "The image is too large: 20000 x 20000 pixels, and at most 268435456 pixels can be opened."},
        {"past the pixel limit, turned", 6, 20000, 20000, ImageReadProblem::TooLarge,
         "The image is too large: 20000 x 20000 pixels, and at most 268435456 pixels can be opened."},
        {"past the memory", 0, 6000, 6000, ImageReadProblem::TooLargeForMemory,
         "The image is too large for this computer: cutting out 6000 x 6000 pixels needs about 2.4 GB"},
        {"past the memory, turned", 6, 6000, 6000, ImageReadProblem::TooLargeForMemory,
         "The image is too large for this computer: cutting out 6000 x 6000 pixels needs about 2.4 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes checked = withOrientation(fourBlockJpeg(), c.orientation);
        checkedPath = write(checked, QStringLiteral("photo.jpg"));
        rewriteWith = claimingFrame(checked, c.width, c.height);
        ASSERT_NE(rewriteWith, checked) << "no baseline frame header";
        ImageReadProblem problem;
        EXPECT_TRUE(readChangedAfterTheCheck(checkedPath, rewriteTheFile, &problem).isNull());
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_TRUE(describeProblem(problem).startsWith(QString::fromLatin1(c.message)))
            << describeProblem(problem).toStdString();
    }
}

// A JPEG whose data ends before its last row opens with the part that was read, exactly as
// the toolkit reads it, and one warning box names the file as damaged and only partly read;
// the log says the same. Plain and turned decodes alike. A file libjpeg only warns about
// while every row is read (stray bytes before a marker) opens without a word.
TEST_F(JpegDecode, AJpegCutShortOpensWithAWarning)
{
    const Bytes whole = encodedJpeg(gradient(160, 120), 90);
    Bytes half = whole;
    half.resize(half.size() / 2);
    Bytes progressiveHalf = encodedJpeg(gradient(160, 120), 90, true);
    progressiveHalf.resize(progressiveHalf.size() / 2);
    const Bytes stray = splice(whole, {0x12, 0x34, 0x56}, afterJfif(whole));
    const struct {
        const char* name;
        Bytes file;
        bool cutShort;
    } cases[] = {
        {"cut at half", half, true},
        {"cut at half, turned 90", withOrientation(half, 6), true},
        {"cut at half, turned 180", withOrientation(half, 3), true},
        {"progressive, cut in a scan", progressiveHalf, true},
        {"stray bytes before a marker", stray, false},
        {"whole, turned 90", withOrientation(whole, 6), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file, QStringLiteral("photo.jpg"));
        prompter_.messages.clear();
        if (c.cutShort)
            prompter_.messageAnswers = {{QMessageBox::Ok, false}};
        LogCapture log;
        const TsSourceImage image(path);
        ASSERT_TRUE(image.valid());
        EXPECT_TRUE(image.displayImage() == readAsToolkit(path, true)) << "the part that was read";
        const QStringList logged = log.linesWith(QStringLiteral("damaged"));
        if (!c.cutShort) {
            EXPECT_TRUE(prompter_.messages.empty());
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(prompter_.messages.size(), 1u);
        EXPECT_EQ(prompter_.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(prompter_.messages[0].title, "Tessaro 3");
        EXPECT_EQ(prompter_.messages[0].text,
                  "The file " + path + " is damaged, and only part of it could be read.");
        ASSERT_EQ(logged.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(logged[0].contains(path)) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(QStringLiteral("only part of it was read"))) << logged[0].toStdString();
    }
}

} // namespace jpeg_decode_test
