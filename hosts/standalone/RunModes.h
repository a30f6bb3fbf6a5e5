#pragma once
// The stand-alone program's command line: which run mode it asks for, and the whole run.

/// 3 for exactly three entries whose second is "--xmlgp" (the third is the control file),
/// 2 for exactly nine entries whose second is "--gp", 0 for anything else. The entries are
/// compared exactly, case included; the first is the program's name.
int runModeForArguments(int argc, const char* const* argv);

/// Runs the program for its command line: builds the application object in the run mode,
/// starts it, runs the event loop and, in the control-file mode, writes the output image.
/// Answers the process's exit code, logging the reason of each one but 0:
/// - 0: the control file's output is written; every close of the interactive mode and of
///   "--gp" (a Discard included: the user chose it, and nothing is written in these modes);
/// - 1: control-file run, the changes were discarded: no output written;
/// - 2: control-file run closed with nothing to lose (no mask, no Patch): no output written;
/// - 3: control-file run applied, but the cut-out could not be made: no output written;
/// - 4: any mode, a termination signal ended the run without keeping the changes;
/// - 11 after running out of memory; 12 after any other failure (an unreadable control file
///   or input image, an unsafe image path, an output image that could not be written);
/// - the event loop's result when it is not 0.
/// A caller of a control-file run reads the output only after 0: the file there otherwise is
/// whatever was there before.
int parseRunMode(int& argc, char** argv);
