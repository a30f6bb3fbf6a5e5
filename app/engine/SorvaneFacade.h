#pragma once
// The engine's facade as one table of function pointers. Every engine call of the
// application goes through sorvaneFacade(), so a test can put a fake engine in its place
// with a ScopedSorvaneFacade.

#include <Sorvane.h>

#include <cstddef>

// The engine reads these records in place; their layout is part of the contract.
static_assert(sizeof(SvImageDescriptor) == 24, "SvImageDescriptor: five words and a pointer");
static_assert(offsetof(SvImageDescriptor, data) == 16, "SvImageDescriptor: data after four words");
static_assert(sizeof(SvStatusRecord) == 32, "SvStatusRecord: six words and a pointer");
static_assert(offsetof(SvStatusRecord, data) == 24, "SvStatusRecord: data after six words");

/// One pointer per function of Sorvane.h, typed after the function itself.
struct SorvaneFacade {
    decltype(&::SvInit) init;
    decltype(&::SvFinish) finish;
    decltype(&::SvSetApplicationProgressCallback) setApplicationProgressCallback;
    decltype(&::SvNewStatusImage) newStatusImage;
    decltype(&::SvSetEdgeDetectionParameters) setEdgeDetectionParameters;
    decltype(&::SvBeginSession) beginSession;
    decltype(&::SvBeginSubSession) beginSubSession;
    decltype(&::SvEndSession) endSession;
    decltype(&::SvAnalyseImage) analyseImage;
    decltype(&::SvSetStatus) setStatus;
    decltype(&::SvPullStatusFromParent) pullStatusFromParent;
    decltype(&::SvPushStatusToParent) pushStatusToParent;
    decltype(&::SvSelect) select;
    decltype(&::SvAutoComplex) autoComplex;
    decltype(&::SvDespeckleSelection) despeckleSelection;
    decltype(&::SvAutoFill) autoFill;
    decltype(&::SvBeginUndoStep) beginUndoStep;
    decltype(&::SvUndo) undo;
    decltype(&::SvRedo) redo;
    decltype(&::SvNumAvailableUndo) numAvailableUndo;
    decltype(&::SvNumAvailableRedo) numAvailableRedo;
    decltype(&::SvScaleImage) scaleImage;
    decltype(&::SvGenerateMask) generateMask;
};

/// The table of the linked engine.
const SorvaneFacade& realSorvaneFacade();

/// The table in use: the real one unless a ScopedSorvaneFacade is alive. Any thread; swap
/// tables only while no command runs.
const SorvaneFacade& sorvaneFacade();

/// Puts another table in use for its lifetime and restores the previous one after.
class ScopedSorvaneFacade {
public:
    explicit ScopedSorvaneFacade(const SorvaneFacade& table);
    ~ScopedSorvaneFacade();
    ScopedSorvaneFacade(const ScopedSorvaneFacade&) = delete;
    ScopedSorvaneFacade& operator=(const ScopedSorvaneFacade&) = delete;

private:
    const SorvaneFacade* previous_;
};
