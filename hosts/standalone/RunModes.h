#pragma once
// The stand-alone program's command line: which run mode it asks for, and the whole run.

/// 3 for exactly three entries whose second is "--xmlgp" (the third is the control file),
/// 2 for exactly nine entries whose second is "--gp", 0 for anything else. The entries are
/// compared exactly, case included; the first is the program's name.
int runModeForArguments(int argc, const char* const* argv);

/// Runs the program for its command line: builds the application object in the run mode,
/// starts it, runs the event loop and, in the control-file mode, writes the output image.
/// Answers the process's exit code: the event loop's result; 11 after running out of memory;
/// 12 after any other failure (an unreadable control file or input image, an unsafe image
/// path, an output image that could not be written).
int parseRunMode(int& argc, char** argv);
