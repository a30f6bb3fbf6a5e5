#pragma once

#include <QString>

/// The compiled-in version: the log's "Version:" line, the about box and the update page's
/// name read it.
namespace version {
constexpr int kMajor = 3;
constexpr int kMinor = 0;
constexpr int kPatch = 0;
constexpr int kBuild = 1;
} // namespace version
