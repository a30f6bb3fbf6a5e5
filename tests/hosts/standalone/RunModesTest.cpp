// The command line's run modes, and the control-file runs that must end before any window.
#include "RunModes.h"

#include "shell/TsApp.h"
#include "support/PrivateFolders.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

/// Runs the real program in a private state folder; its log is read back.
class ProgramRun {
public:
    explicit ProgramRun(const QString& folder) : folder_(folder) {}

    int run(const QStringList& arguments, int timeoutMs = 60000)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", folder_ + "/state");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(TESSARO3_PROGRAM, arguments);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QString log() const
    {
        QDir logs(folder_ + "/state/Tessaro3");
        const QStringList names = logs.entryList({"20*.txt"}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            return {};
        QFile file(logs.filePath(names.last()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString folder_;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray controlFile(const char* in, const char* out)
{
    return QByteArray("<job><image id=\"imageIn\" src=\"") + in
        + "\"/><image id=\"imageOut\" src=\"" + out + "\"/></job>";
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

} // namespace

int main(int argc, char** argv)
{
    return runTestsWithoutApplication(argc, argv);
}
