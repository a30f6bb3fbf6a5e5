#pragma once
// The engine's own failures, one small hierarchy. The facade rows map them: a size past
// what the engine can hold is answered as running out of memory (it derives from
// std::bad_alloc, so pools and rows treat both alike); every other EngineError is an
// unexpected failure. Kernels below the facade only clean up and rethrow.

#include <new>
#include <stdexcept>

namespace sorvane {

inline constexpr const char* kWorkerFailureText = "Unhandled exception in worker thread.";

/// A failure the engine raises itself; what() is its text.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An array or argument a kernel can not work on: an engine fault, never the client's
/// (the facade checks the client's records before any kernel runs).
class InvalidArrayError : public EngineError {
public:
    using EngineError::EngineError;
};

/// A worker of a pool failed with something other than cancellation or running out of
/// memory: "Unhandled exception in worker thread.".
class WorkerFailure : public EngineError {
public:
    WorkerFailure() : EngineError(kWorkerFailureText) {}
};

/// Palette matting found no colours to search (the edge-blending stage contains it).
class EmptyPaletteError : public EngineError {
public:
    using EngineError::EngineError;
};

/// A fault armed by a test at a fault point.
class InjectedFault : public EngineError {
public:
    InjectedFault() : EngineError("Injected fault") {}
};

/// A size beyond what an engine array or label can index. It is answered exactly as an
/// allocation that failed: the request could never be met.
class SizeLimitExceeded : public std::bad_alloc {
public:
    explicit SizeLimitExceeded(const char* what) : what_(what) {}
    const char* what() const noexcept override { return what_; }

private:
    const char* what_;
};

} // namespace sorvane
