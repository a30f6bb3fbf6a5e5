// The command line's run modes, and the control-file runs that must end before any window.
#include "ProgramRun.h"
#include "RunModes.h"

#include "shell/TsApp.h"
#include "support/PrivateFolders.h"
#include "support/QtPrinters.h"
#include "support/RefusedFiles.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(RunModesTest, OnlyTheExactCommandLinesChooseTheirModes)
{
    struct Case {
        std::vector<const char*> arguments;   // after the program's name
        int mode;
    };
    const Case cases[] = {
        {{}, TsApp::Interactive},
        {{"photo.png"}, TsApp::Interactive},
        {{"--gp"}, TsApp::Interactive},
        {{"--gp", "1", "2", "3", "4", "5", "6", "7"}, TsApp::GpCommandLine},
        {{"--gp", "1", "2", "3", "4", "5", "6"}, TsApp::Interactive},
        {{"--gp", "1", "2", "3", "4", "5", "6", "7", "8"}, TsApp::Interactive},
        {{"--GP", "1", "2", "3", "4", "5", "6", "7"}, TsApp::Interactive},
        {{"1", "--gp", "2", "3", "4", "5", "6", "7"}, TsApp::Interactive},
        {{"--xmlgp", "job.qrlx"}, TsApp::XmlControlFile},
        {{"--xmlgp"}, TsApp::Interactive},
        {{"--xmlgp", "job.qrlx", "extra"}, TsApp::Interactive},
        {{"--XMLGP", "job.qrlx"}, TsApp::Interactive},
        {{"--xmlgp=job.qrlx", "x"}, TsApp::Interactive},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tessaro3"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(runModeForArguments(int(argv.size()), argv.data()), c.mode);
    }
}

TEST(RunModesTest, BadControlFilesEndTheRunWith12BeforeAnyWindow)
{
    struct Case {
        const char* what;
        QByteArray control;    // written to job.qrlx; empty: no control file
        QByteArray input;      // written to in.png; empty: none
        const char* logged;
    };
    const Case cases[] = {
        {"no control file", {}, {}, "Unable to open XML control file: "},
        {"not XML", "<job><image id=", {}, "Not a well-formed XML control file: "},
        {"input outside the folder", controlFile("../in.png", "out.png"), {},
         "Unsafe image path in XML control file: ../in.png"},
        {"output over the input", controlFile("in.png", "./in.png"), {},
         "Unsafe image path in XML control file: ./in.png"},
        {"no input image", controlFile("in.png", "out.png"), {}, "Could not read PNG image "},
        {"input not a PNG", controlFile("in.png", "out.png"), "\xff\xd8\xff\xe0 a JPEG",
         ": not a PNG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        if (!c.control.isEmpty())
            writeFile(folder.path() + "/job.qrlx", c.control);
        if (!c.input.isEmpty())
            writeFile(folder.path() + "/in.png", c.input);
        ProgramRun program(folder.path());
        EXPECT_EQ(program.run({"--xmlgp", folder.path() + "/job.qrlx"}), 12);
        EXPECT_TRUE(program.log().contains(c.logged)) << program.log().toStdString();
        EXPECT_FALSE(QFile::exists(folder.path() + "/out.png"));
    }
}

// A name is logged as one piece of its line: a line break in a "src" cannot start a line
// of its own that a reader of the log would take for the program's.
TEST(RunModesTest, NamesInTheLogCannotForgeLines)
{
    const char* forged = "12:34:56.789 Wrote the output image forged.png";
    struct Case {
        const char* what;
        QByteArray control;
        bool input;         // a real in.png: the run goes as far as its window
        int exitCode;
    };
    const QByteArray named = QByteArray("in&#10;") + forged + "&#13;&#10;" + forged;
    const Case cases[] = {
        {"an input that cannot be read", controlFile(named.constData(), "out.png"), false, 12},
        // Closed with nothing marked: no output written, status 2.
        {"an output the run names", controlFile("in.png", (QByteArray("out&#10;") + forged).constData()), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        writeFile(folder.path() + "/job.qrlx", c.control);
        if (c.input) {
            QImage image(8, 6, QImage::Format_ARGB32);
            image.fill(qRgba(10, 20, 30, 255));
            ASSERT_TRUE(image.save(folder.path() + "/in.png"));
        }
        ProgramRun program(folder.path());
        EXPECT_EQ(program.run({"--xmlgp", folder.path() + "/job.qrlx"}, "none"), c.exitCode);
        const QString log = program.log();
        for (const QString& line : log.split('\n'))
            EXPECT_FALSE(line.startsWith(forged)) << log.toStdString();
        EXPECT_TRUE(log.contains(QString("\\n") + forged)) << log.toStdString();
    }
}

// A control file or an input that is a pipe or a device ends the run at once with 12 and
// says so: its open would block for ever, or its reads never end.
TEST(RunModesTest, SpecialControlFilesAndInputsEndTheRunAtOnce)
{
    struct Case {
        const char* what;
        const char* pipe;  // made a pipe in the folder
        const char* logged;
    };
    const Case cases[] = {
        {"control file is a pipe", "job.qrlx",
         "/job.qrlx (It is not a regular file but a pipe, so it was not opened.)"},
        {"input is a pipe", "in.png", "/in.png: cannot open the file: It is not a regular file but a pipe"},
        // A link to a device leads out of the job folder, so the folder check refuses it first.
        {"input is a device", nullptr, "Unsafe image path in XML control file: in.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        if (!c.pipe || QLatin1String(c.pipe) != QLatin1String("job.qrlx"))
            writeFile(folder.path() + "/job.qrlx", controlFile("in.png", "out.png"));
        std::optional<refusedfiles::Fifo> pipe;
        if (c.pipe)
            pipe.emplace(folder.path() + "/" + c.pipe);
        else
            ASSERT_TRUE(QFile::link("/dev/zero", folder.path() + "/in.png"));
        ProgramRun program(folder.path());
        EXPECT_EQ(program.run({"--xmlgp", folder.path() + "/job.qrlx"}, {}, 60000), 12);
        EXPECT_TRUE(program.log().contains(c.logged)) << program.log().toStdString();
        EXPECT_FALSE(pipe && pipe->rescued()) << "the program's open blocked on the pipe";
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runTestsWithoutApplication(argc, argv);
}
