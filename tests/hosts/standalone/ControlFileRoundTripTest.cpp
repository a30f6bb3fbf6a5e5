// The control-file mode end to end: the real tessaro3 on a cut of a real photograph, driven by
// its test script through the ordinary commands, writes the output only after "Save and Apply",
// and its exit status tells the caller whether it did.
#include "PngFixtures.h"
#include "ProgramRun.h"

#include "support/Photos.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

enum class Input { Rgba8, Palette, Rgb16, OnePixel };

// The photograph's cut in the file kind asked for.
PngFile inputFile(const tessaro::testsupport::Photo& photo, Input kind)
{
    PngFile f{PNG_COLOR_TYPE_RGB_ALPHA, 8, {}};
    f.width = kind == Input::OnePixel ? 1 : photo.width;
    f.height = kind == Input::OnePixel ? 1 : photo.height;
    for (int i = 0; i < f.width * f.height; ++i) {
        const std::uint8_t* p = &photo.rgba[std::size_t(4 * i)];
        switch (kind) {
        case Input::Rgba8:
        case Input::OnePixel:
            f.samples.insert(f.samples.end(), {p[0], p[1], p[2], 255});
            break;
        case Input::Rgb16:
            for (int c = 0; c < 3; ++c)
                f.samples.push_back(std::uint16_t(p[c] << 8 | (p[c] ^ 0x5a)));
            break;
        case Input::Palette:
            f.samples.push_back(std::uint16_t((p[0] & 0xe0) | (p[1] & 0xe0) >> 3 | p[2] >> 6));
            break;
        }
    }
    if (kind == Input::Rgb16) {
        f.colourType = PNG_COLOR_TYPE_RGB;
        f.depth = 16;
    } else if (kind == Input::Palette) {
        f.colourType = PNG_COLOR_TYPE_PALETTE;
        for (int index = 0; index < 256; ++index)
            f.palette.push_back({png_byte(index & 0xe0), png_byte((index & 0x1c) << 3),
                                 png_byte((index & 0x03) << 6)});
    }
    return f;
}

std::vector<Bgra> readOutput(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    std::vector<Bgra> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            pixels.push_back({qBlue(c), qGreen(c), qRed(c), qAlpha(c)});
        }
    return pixels;
}

enum class Expect { InputOpaque, Transparent, OldFile };

// A run that writes no output leaves the file that was there and says so in its status (and
// its log): the caller must not take the old file for the result.
TEST(ControlFileRoundTripTest, OutputIsWrittenOnlyAfterSaveAndApply)
{
    const auto photo = tessaro::testsupport::loadPhoto(tessaro::testsupport::photoNames().front(), kWidth, kHeight);
    TESSARO_REQUIRE_PHOTO(photo);
    struct Case {
        const char* script;
        Input input;
        Expect expect;
        int status;
        const char* why; // the log's reason for a status other than 0
    };
    const Case cases[] = {
        {"keep-all,apply", Input::Rgba8, Expect::InputOpaque, 0, nullptr},
        {"delete-all,apply", Input::Rgba8, Expect::Transparent, 0, nullptr},
        {"keep-all,discard", Input::Rgba8, Expect::OldFile, 1, "the changes were discarded"},
        {"none", Input::Rgba8, Expect::OldFile, 2, "nothing was marked to cut out"},
        // Too small to analyse: the cut-out "Save and Apply" asks for fails.
        {"keep-all,apply", Input::OnePixel, Expect::OldFile, 3, "the cut-out could not be made"},
        {"keep-all,apply", Input::Palette, Expect::InputOpaque, 0, nullptr},
        {"keep-all,apply", Input::Rgb16, Expect::InputOpaque, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " on input kind " + std::to_string(int(c.input)));
        QTemporaryDir folder;
        const PngFile input = inputFile(*photo, c.input);
        ASSERT_TRUE(writePngFile(folder.path() + "/in.png", input));
        writeFile(folder.path() + "/job.qrlx", controlFile("in.png", "out.png"));
        const QString out = folder.path() + "/out.png";
        const QByteArray oldOutput = "the result of an earlier run";
        writeFile(out, oldOutput);
        ProgramRun program(folder.path());

        EXPECT_EQ(program.run({"--xmlgp", folder.path() + "/job.qrlx"}, c.script), c.status)
            << program.log().toStdString();

        if (c.expect == Expect::OldFile) {
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), oldOutput);
            const QString ending = QString("The run ends with status %1: %2").arg(c.status).arg(c.why);
            EXPECT_TRUE(program.log().contains(ending)) << program.log().toStdString();
            continue;
        }
        const std::vector<Bgra> written = readOutput(out);
        ASSERT_EQ(written.size(), std::size_t(kWidth * kHeight));
        std::vector<Bgra> expected = expectedPixels(input);
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (c.expect == Expect::InputOpaque) {
                expected[i][3] = 255;
            } else {
                expected[i] = {written[i][0], written[i][1], written[i][2], 0};
            }
        }
        const auto diff = std::mismatch(written.begin(), written.end(), expected.begin());
        EXPECT_TRUE(diff.first == written.end())
            << "first difference at pixel " << diff.first - written.begin() << ": "
            << ::testing::PrintToString(*diff.first) << " for " << ::testing::PrintToString(*diff.second);
    }
}

// An output that cannot be written is told in a box before the window opens, so no work is
// lost to it; the run ends with 12 and leaves whatever was at the output's place.
TEST(ControlFileRoundTripTest, AnOutputThatCannotBeWrittenIsToldBeforeAnyWork)
{
    const auto photo = tessaro::testsupport::loadPhoto(tessaro::testsupport::photoNames().front(), 400, 300);
    TESSARO_REQUIRE_PHOTO(photo);
    struct Case {
        const char* what;
        const char* source; // the output's "src"
        QString reason;
        rlim_t room;        // the largest file the program may write; 0: no limit
    };
    const std::string longName = std::string(300, 'n') + ".png";
    const Case cases[] = {
        {"no such folder", "missing/out.png", QString::fromLocal8Bit(std::strerror(ENOENT)), 0},
        {"a folder", "out.png", QString::fromLocal8Bit(std::strerror(EISDIR)), 0},
        {"a pipe", "out.png", "It is not a regular file but a pipe, so it was not opened.", 0},
        {"a name the file system refuses", longName.c_str(), QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)), 0},
        // The folder itself is no file inside it: refused as an unsafe path, before any work.
        {"the control file's folder", ".", QString(), 0},
        // The program itself must not die of SIGXFSZ at the limit; the save fails instead.
        {"a file size limit", "out.png", QString::fromLocal8Bit(std::strerror(EFBIG)), 64 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(writePngFile(folder.path() + "/in.png", inputFile(*photo, Input::Rgba8)));
        writeFile(folder.path() + "/job.qrlx", controlFile("in.png", c.source));
        const QString output = QDir::cleanPath(folder.path() + "/" + c.source);
        if (QString(c.what) == "a folder") {
            QDir().mkpath(output);
            writeFile(output + "/old", "kept");
        }
        if (QString(c.what) == "a pipe") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        }
        ProgramRun program(folder.path());
        if (c.room)
            program.childSetup = [room = c.room] {
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit limit{room, room};
                setrlimit(RLIMIT_FSIZE, &limit);
            };

        EXPECT_EQ(program.run({"--xmlgp", folder.path() + "/job.qrlx"}, "keep-all,apply"), 12);

        const QString log = program.log();
        if (c.reason.isEmpty())
            EXPECT_TRUE(log.contains(QString("The run ends: Unsafe image path in XML control file: ") + c.source))
                << log.toStdString();
        else
            EXPECT_TRUE(log.contains("Test script answers \"Tessaro 3\": \"The cut-out cannot be written to\n"
                                     + folder.path() + "/" + c.source + "\n\n" + c.reason))
                << log.toStdString();
        EXPECT_FALSE(log.contains("Test script step")) << "the work never began";
        if (QString(c.what) == "a folder") {
            QFile old(output + "/old");
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "kept");
        } else if (QString(c.what) == "a pipe") {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(output).constData(), &status), 0);
            EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
        } else {
            EXPECT_FALSE(QFileInfo(output).isFile());
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
    }
}

} // namespace
