#pragma once
// The crash note of a plug-in call: when the process receives a fatal signal inside a guarded
// call, a short note (signal, version, the stack's return addresses as symbols) is written
// beside the call's log, and the signal then goes on to the handler that was there before
// (the host's, or the default one that ends the process). The next start of the program finds
// the note among its problem reports.

#include <cstddef>

namespace hostplugin {

/// Installs the note's handlers for fatal signals while it lives and puts the previous ones
/// back when it goes. The path is copied; an empty path installs nothing. Once a note has been
/// written the process's later crashes pass by untouched. Not for nested use.
class CrashGuard {
public:
    explicit CrashGuard(const char* notePath);
    ~CrashGuard();
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;

    /// Whether a note has been written in this process.
    static bool noted();

private:
    bool installed_ = false;
};

/// The length of the longest note path the guard keeps (longer ones install nothing).
constexpr std::size_t kCrashNotePathMax = 1024;

} // namespace hostplugin
