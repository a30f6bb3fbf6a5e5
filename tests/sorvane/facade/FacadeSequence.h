#pragma once
// A seeded random sequence of facade calls: bad handles (null, ended, of another kind, of
// another library), edge-value records and buffers, NaN and infinite floats, cancels at
// random progress reports, injected faults and failed allocations on any thread. After
// each call it checks the documented code, that a refusal, a 2 or a 3 changed no status
// byte, undo or redo count and no output, and that the library lives or dies as
// documented. The same seed gives the same calls.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace facadeseq {

/// Parts of the call mix a run may leave out, one bit each.
enum Hazard : unsigned {
    kBadHandles = 1u << 0,        ///< null, ended, wrong-kind and copied handles
    kEdgeRecords = 1u << 1,       ///< zero and negative sizes, short rows, null records
    kOddFloats = 1u << 2,         ///< NaN, infinities, huge values
    kCancels = 1u << 3,           ///< the progress callback answers 2 at a random report
    kInjectedFaults = 1u << 4,    ///< armFault at the call's own or a kernel's point
    kFailedAllocations = 1u << 5, ///< the nth allocation of a call fails, on any thread
    kForeignImages = 1u << 6,     ///< a status image of another library with a session
    kFlagSelects = 1u << 7,       ///< Local and Global selects of the flags 16 and 32
    kReleasedMasks = 1u << 8,     ///< the client frees a Patch mask after SvBeginSubSession
    kAnalysis = 1u << 9,          ///< Analyse Image (the slowest call)
    kGenerate = 1u << 10,         ///< SvGenerateMask
    kOddBuffers = 1u << 11,       ///< row strides of no whole pixel, misaligned 16-bit data
    kFullUndoStack = 1u << 12,    ///< fill a session's undo stack to its 200 groups
    kAnalysisFailures = 1u << 13, ///< cancels, faults and failed allocations during analyses
    kWorkBits = 1u << 14,         ///< status blocks holding the work bits 64 and 128
    kLargerImages = 1u << 15,     ///< status images larger than their session
    kSubSessions = 1u << 16,      ///< sub-sessions, pull and push
    kOddModes = 1u << 17,         ///< select modes outside 0..3
    kFailuresWithRedo = 1u << 18, ///< edits that fail with a redo history or a full undo stack
    kExtremeOffsets = 1u << 19,   ///< records placed at INT_MIN/INT_MAX offsets
    kSharedRecords = 1u << 20,    ///< check the parameter words of sub-sessions that share an analysis
    kPatchBlends = 1u << 21,      ///< Patch blend records in mask generation
    kWholePreviews = 1u << 22,    ///< preview rectangles that cover the whole status image
    kAll = (1u << 23) - 1,
};

struct SequenceOptions {
    std::uint64_t seed = 1;
    long steps = 1000;         ///< calls to make (composite steps count once)
    double seconds = 0;        ///< when above 0, stop after this long instead
    unsigned hazards = kAll;
    std::ostream* log = nullptr;   ///< every step's call and answer, for a replay
};

struct SequenceFailure {
    std::uint64_t seed;
    long step;
    std::string call;
    std::string what;
};

struct SequenceSummary {
    long steps = 0;
    long analyses = 0;
    long cancels = 0;            ///< calls that answered 2
    long outOfMemory = 0;        ///< calls that answered 3 or 8
    long deaths = 0;             ///< libraries that died as documented
    std::optional<SequenceFailure> failure;
};

/// Runs the sequence; stops at the first failure.
SequenceSummary runFacadeSequence(const SequenceOptions& options);

/// "seed S step N: call: what".
std::string describe(const SequenceFailure& failure);

} // namespace facadeseq
