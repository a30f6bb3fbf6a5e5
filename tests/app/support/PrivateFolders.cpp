/*
 * Makes a temporary root and turns the process's environment towards its subfolders; the root's
 * path is what the caller later hands back for removal. The variables must be set before a toolkit
 * application object exists, as it reads them while starting. runTestsWithoutApplication() puts
 * both steps around RUN_ALL_TESTS inside the callback, so a forked case gets a root of its own.
 */
#include "PrivateFolders.h"

#include "ForkedCases.h"
#include "ToolkitPlugins.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Made with mkdtemp before Qt starts, since the private TMPDIR must exist before anything
// asks for the temporary folder.
std::string makePrivateRoot()
{
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp writes the chosen letters over the X's
    // in this very string.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaro-app-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

} // namespace

std::string usePrivateTestFolders()
{
    const std::string root = makePrivateRoot();
    for (const char* sub : {"home", "config", "state", "tmp", "runtime"})
        QDir().mkpath(QString::fromStdString(root + "/" + sub));
    // The runtime folder must be open to its owner alone (0700); Qt checks this when it looks the
    // folder up.
    QFile::setPermissions(QString::fromStdString(root + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    // A platform chosen by the caller wins, so the same program can run on xcb.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("TESSARO_OFFLINE", "1");
    return root;
}

void removePrivateTestFolders(const std::string& root)
{
    QDir(QString::fromStdString(root)).removeRecursively();
}

int runTestsWithoutApplication(int argc, char** argv)
{
    const auto run = [](int&, char**) {
        const std::string root = usePrivateTestFolders();
        const int result = RUN_ALL_TESTS();
        removePrivateTestFolders(root);
        return result;
    };
    return runTestCases(argc, argv, run, loadToolkitPlugins);
}
