#pragma once
// The private folders of a test program: home, configuration, state, temporary and runtime
// folders under one fresh root, set in the environment before Qt starts, so no test reads or
// writes the user's settings and every run starts from first-run defaults.

#include <string>

/// Makes the root and its folders and points HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, TMPDIR and
/// XDG_RUNTIME_DIR at them; also selects the offscreen platform at pixel ratio 1 and sets
/// TESSARO_OFFLINE=1. Answers the root.
std::string usePrivateTestFolders();
/// Deletes the root and everything below it.
void removePrivateTestFolders(const std::string& root);

/// The main of a test program whose tests make their own toolkit application object (the
/// application object's and the stand-alone program's tests): private folders, then the
/// tests, with no QApplication alive between them; --fork-cases as in runTestCases.
int runTestsWithoutApplication(int argc, char** argv);
