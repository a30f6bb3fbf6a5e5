// The main of every application test program: an offscreen QApplication at pixel ratio 1,
// with a private home, configuration, state and temporary folder (PrivateFolders.h); with
// --fork-cases each case gets them in a process of its own (ForkedCases.h).
#include "ForkedCases.h"
#include "PrivateFolders.h"
#include "ToolkitPlugins.h"

#include "support/ThreadCheck.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const auto run = [](int& argc, char** argv) {
        const std::string root = usePrivateTestFolders();
        QCoreApplication::setOrganizationName("BrennickTech");
        QCoreApplication::setApplicationName("Tessaro3");
        int result = 0;
        {
            QApplication app(argc, argv);
            uncheckToolkitThreadPool();
            uncheckToolkitFileInfoThreads();
            result = RUN_ALL_TESTS();
        }
        removePrivateTestFolders(root);
        return result;
    };
    return runTestCases(argc, argv, run, loadToolkitPlugins);
}
