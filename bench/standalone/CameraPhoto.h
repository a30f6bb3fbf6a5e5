#pragma once
// A camera-sized photograph for the window benchmarks, made once per run: the standard 12 MP
// photograph (tests/support/Photos.h) set two by two, mirrored so no tile repeats another's
// edges, 8480 x 5664, written as a JPEG into a temporary folder. Not kept in the tree.

#include <QString>

namespace camerabench {

/// The JPEG's path; empty when the photographs are not installed (scripts/setup).
QString cameraSizedJpeg();
/// A folder for the benchmarks' files, removed at the end of the run.
QString scratchFolder();

} // namespace camerabench
