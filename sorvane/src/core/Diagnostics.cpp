/*
 * One mutex guards the sink, so diagnostic texts are delivered one at a time and none reaches a
 * sink after its replacement.
 */
#include "core/Diagnostics.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace sorvane {
namespace {

std::mutex gSinkMutex;
DiagnosticSink gSink;

} // namespace

void writeDiagnostic(DiagnosticStream stream, std::string_view text)
{
    // Held while the sink runs, so a sink must not call writeDiagnostic or setDiagnosticSink
    // itself: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(gSinkMutex);
    if (gSink) {
        gSink(stream, text);
        return;
    }
    std::ostream& out = stream == DiagnosticStream::Error ? std::cerr : std::cout;
    out << text << std::flush;
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    return std::exchange(gSink, std::move(sink));
}

} // namespace sorvane
