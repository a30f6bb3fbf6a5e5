// The main of every application test program: an offscreen QApplication at pixel ratio 1,
// with a private home, configuration, state and temporary folder, so no test reads or writes the
// user's settings and every run starts from first-run defaults.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Made with mkdtemp before Qt starts, since the private TMPDIR must exist before anything
// asks for the temporary folder.
std::string makePrivateRoot()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaro-app-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

void usePrivateFolders(const std::string& root)
{
    for (const char* sub : {"home", "config", "state", "tmp", "runtime"})
        QDir().mkpath(QString::fromStdString(root + "/" + sub));
    QFile::setPermissions(QString::fromStdString(root + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = makePrivateRoot();
    usePrivateFolders(root);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("TESSARO_OFFLINE", "1");

    QCoreApplication::setOrganizationName("BrennickTech");
    QCoreApplication::setApplicationName("Tessaro3");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(QString::fromStdString(root)).removeRecursively();
    return result;
}
