#pragma once
// The engine's facade as one table of function pointers. Every engine call of the
// application goes through sorvaneFacade(), so a test can put a fake engine in its place
// with a ScopedSorvaneFacade. The functions themselves are declared only where the table is
// filled (SorvaneFacade.cpp, the one file that includes Sorvane.h for them).

#include <SorvaneTypes.h>

#include <cstddef>

// The engine reads these records in place; their layout is part of the contract.
static_assert(sizeof(SvImageDescriptor) == 24, "SvImageDescriptor: five words and a pointer");
static_assert(offsetof(SvImageDescriptor, data) == 16, "SvImageDescriptor: data after four words");
static_assert(sizeof(SvStatusRecord) == 32, "SvStatusRecord: six words and a pointer");
static_assert(offsetof(SvStatusRecord, data) == 24, "SvStatusRecord: data after six words");

/// One pointer per function of Sorvane.h, spelled out here so that the rooms above read the
/// table without the functions' declarations (SorvaneFacade.cpp checks each type against its
/// function).
struct SorvaneFacade {
    SvLibrary* (*init)();
    int (*finish)(SvLibrary* library);
    void (*setApplicationProgressCallback)(SvProgressCallback callback);
    SvImage* (*newStatusImage)(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes,
        int32_t pixelType, const void* data);
    int (*setEdgeDetectionParameters)(SvSession* session, float tolerance, int edgeWidth,
        int contrastAndTexture);
    SvSession* (*beginSession)(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes,
        int32_t pixelType, const void* data);
    SvSession* (*beginSubSession)(SvSession* session, const SvStatusRecord* patch, int separate);
    int (*endSession)(SvSession* session);
    int (*analyseImage)(SvSession* session, SvProgressCallback callback);
    int (*setStatus)(SvImage* image, SvSession* session, const SvStatusRecord* block);
    int (*pullStatusFromParent)(SvImage* image, SvSession* subSession);
    int (*pushStatusToParent)(SvImage* image, SvSession* subSession);
    int (*select)(int mode, SvImage* image, SvSession* session, const SvStatusRecord* stroke,
        int statusClass, int overwriteSet, float strength, SvProgressCallback callback);
    int (*autoComplex)(SvImage* image, SvSession* session, float blendWidth,
        SvProgressCallback callback);
    int (*despeckleSelection)(SvImage* image, SvSession* session, uint8_t strength);
    int (*autoFill)(SvImage* image, SvSession* session, const int32_t* rectangle, int statusClass,
        float width);
    int (*beginUndoStep)(SvSession* session);
    int (*undo)(SvSession* session);
    int (*redo)(SvSession* session);
    int (*numAvailableUndo)(SvSession* session, unsigned int* count);
    int (*numAvailableRedo)(SvSession* session, unsigned int* count);
    int (*scaleImage)(SvImageDescriptor destination, SvImageDescriptor source);
    int (*generateMask)(const SvRect* rectangle, SvSession* session, SvImageDescriptor output,
        SvImageDescriptor source, SvImage* statusImage, const SvForcedEdgeLine* forcedEdges,
        uint32_t forcedEdgeCount, float autoBlendWidth, float blendRatio, const SvPatchBlend* patches,
        uint32_t patchCount);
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
