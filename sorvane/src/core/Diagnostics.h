#pragma once
// The one way out for the engine's diagnostic lines (a sub-session's re-indexing, the undo
// count after a Patch preview). By default they go to standard error and standard output;
// a host that must not get stray output, or a test that reads them, installs its own sink.

#include <functional>
#include <string_view>

namespace sorvane {

enum class DiagnosticStream { Output, Error };

/// Receives each diagnostic text whole, on the thread that runs the facade call.
using DiagnosticSink = std::function<void(DiagnosticStream, std::string_view)>;

/// Hands text to the installed sink, or writes it to the stream's standard stream (and
/// flushes it) when none is installed.
void writeDiagnostic(DiagnosticStream stream, std::string_view text);

/// Installs sink (an empty one restores the standard streams) and returns the one it
/// replaces.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

/// Installs a sink for its lifetime and puts the previous one back.
class ScopedDiagnosticSink {
public:
    explicit ScopedDiagnosticSink(DiagnosticSink sink) : previous_(setDiagnosticSink(std::move(sink))) {}
    ~ScopedDiagnosticSink() { setDiagnosticSink(std::move(previous_)); }
    ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
    ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
    DiagnosticSink previous_;
};

} // namespace sorvane
