#pragma once
// The application test programs' case runner. A program started with --fork-cases loads once
// and runs each selected case in a child forked from that loaded process, before the child
// makes its private folders and its application object: every case still runs alone, with no
// state from another, and the 65 shared libraries of a test program are mapped and relocated
// once instead of once a case (most of a case's cost where each case was a program start).

#include <functional>

/// What a program does to run its selected cases in the calling process: makes its folders and
/// application object, runs RUN_ALL_TESTS and answers its result. Gets the arguments left after
/// GoogleTest's and the runner's own.
using RunSelectedCases = std::function<int(int& argc, char** argv)>;

/// Runs once in the loaded process, before the first case is forked: loads what every case
/// would load again. It must start no thread and make no state that a case could see.
using LoadOnce = std::function<void()>;

/// Initialises GoogleTest with the arguments, then runs the selected cases (GoogleTest's filter
/// and shards). Without --fork-cases, `run` runs them in this process. With it, each case runs in
/// a forked child of its own: its own process group, its output kept and shown only when it
/// fails, killed with its group when it outlives its deadline (--case-deadline=SECONDS, 300 by
/// default). A failure, a crash (a signal) and a deadline are each reported with the case's name;
/// the other cases still run. Answers 0 when every case passed, else 1. The process must still
/// have one thread when it forks (a child forked from a threaded process can deadlock): it
/// refuses to run otherwise. A case's process ends without the program's exit handlers and
/// static destructors (they would touch, and so copy, most of the loaded libraries' pages once
/// a case): what a case leaves must be done when `run` returns. Main thread, once.
int runTestCases(int argc, char** argv, const RunSelectedCases& run, const LoadOnce& loadOnce = {});
