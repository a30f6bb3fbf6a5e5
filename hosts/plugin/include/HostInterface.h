/*
 * The image editor's filter plug-in interface, as far as Tessaro uses it: the entry point,
 * its selectors and results, the about, filter and big-document records, the basic and
 * colour-space suites and the property and handle procs. The plug-in (hosts/plugin) and the
 * test host (hosts/testhost) are built against this one declaration, so both sides agree on
 * every size and offset pinned below. Plain C11; the C++ side includes it as well.
 */
#ifndef TESSARO_HOST_INTERFACE_H
#define TESSARO_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define TS_HOST_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define TS_HOST_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* Selectors of PluginMain. */
enum {
    kSelectorAbout = 0,
    kSelectorParameters = 1,
    kSelectorPrepare = 2,
    kSelectorStart = 3,
    kSelectorContinue = 4,
    kSelectorFinish = 5
};

/* Results (16-bit). Positive values are the plug-in's own. */
enum {
    kHostNoErr = 0,
    kHostParamErr = -50,
    kHostMemFullErr = -108
};

/* Filter record imageMode values the plug-in handles; every other mode is left alone. */
enum {
    kHostModeRGB = 3,
    kHostModeCMYK = 4,
    kHostModeLab = 9,
    kHostModeRGB48 = 11,
    kHostModeCMYK64 = 13
};

/* Colour spaces of the colour-space suite. */
enum {
    kHostSpaceRGB = 0,
    kHostSpaceCMYK = 2
};

#define kHostColourSpaceSuiteName "Photoshop ColorSpace Suite for Plug-ins"
#define kHostColourSpaceSuiteVersion 1

/* Four-character codes the property procs take: '8BIM' and 'titl'. */
#define kHostPropertySignature 0x3842494Du
#define kHostPropertyTitle 0x7469746Cu

typedef struct HostRect {   /* 16-bit rectangle */
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} HostRect;

typedef struct HostVRect {  /* 32-bit rectangle */
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} HostVRect;

/* A colour of the colour-space suite: RGB as an ignored leading component (the plug-in sets
 * it to 0), then red, green, blue; CMYK as cyan, magenta, yellow, black. */
typedef struct HostColour8 {
    uint8_t component[4];
} HostColour8;

typedef struct HostColour16 {
    uint16_t component[4];
} HostColour16;

/* A host handle: opaque, reached only through the handle procs. */
typedef struct HostHandleRecord* HostHandle;

typedef struct SPBasicSuite {
    /* 0 and *suite set when the suite of that exact name and version is served. */
    int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

typedef struct ColourSpaceSuite {
    /* Converts count colours in place, count at most 32767; 0 on success. */
    int32_t (*Convert8)(int16_t sourceSpace, int16_t targetSpace, HostColour8* colours,
                        int16_t count);
    int32_t (*Convert16)(int16_t sourceSpace, int16_t targetSpace, HostColour16* colours,
                         int16_t count);
} ColourSpaceSuite;

typedef struct PropertyProcs {
    /* 0 when the property came; a complex property comes in a new handle the caller
     * disposes of. */
    int16_t (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                               intptr_t* simpleProperty, HostHandle* complexProperty);
} PropertyProcs;

typedef struct HandleProcs {
    int32_t (*getSizeProc)(HostHandle handle);
    char* (*lockProc)(HostHandle handle, uint8_t moveHigh);
    void (*disposeProc)(HostHandle handle);
} HandleProcs;

/* Present only in hosts that offer 32-bit coordinates. The plug-in sets
 * PluginUsing32BitCoordinates to 1; from then on the 32-bit rectangles replace the 16-bit
 * ones of the filter record. */
typedef struct BigDocumentRecord {
    int32_t PluginUsing32BitCoordinates;
    HostVRect filterRect32;
    HostVRect inRect32;
    HostVRect outRect32;
    HostVRect maskRect32;
} BigDocumentRecord;

typedef int16_t (*AdvanceStateProc)(void);

typedef struct AboutRecord {
    SPBasicSuite* sSPBasic;
} AboutRecord;

/* Rectangles are top, left, bottom, right. After advanceState the host has filled inData and
 * outData with interleaved pixels of the planes and rectangles asked for. */
typedef struct FilterRecord {
    SPBasicSuite* sSPBasic;
    AdvanceStateProc advanceState;
    PropertyProcs* propertyProcs;
    HandleProcs* handleProcs;
    BigDocumentRecord* bigDocumentData;
    void* inData;
    void* outData;
    int32_t inRowBytes;
    int32_t outRowBytes;
    int32_t maxSpace;
    int32_t bufferSpace;
    int16_t imageMode;
    int16_t planes;
    HostRect filterRect;
    HostRect inRect;
    HostRect outRect;
    HostRect maskRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    int16_t outLoPlane;
    int16_t outHiPlane;
    int16_t inColumnBytes;
    int16_t inPlaneBytes;
    int16_t outColumnBytes;
    int16_t outPlaneBytes;
} FilterRecord;

/* The one export of the plug-in. record is an AboutRecord for kSelectorAbout, else a
 * FilterRecord; data is the slot the host keeps between the calls of an invocation. */
typedef void (*PluginMainProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
__attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record,
                                                       intptr_t* data, int16_t* result);

/* The layout both sides are built against (LP64). */
TS_HOST_STATIC_ASSERT(sizeof(HostRect) == 8, "HostRect");
TS_HOST_STATIC_ASSERT(sizeof(HostVRect) == 16, "HostVRect");
TS_HOST_STATIC_ASSERT(sizeof(HostColour8) == 4, "HostColour8");
TS_HOST_STATIC_ASSERT(sizeof(HostColour16) == 8, "HostColour16");
TS_HOST_STATIC_ASSERT(sizeof(SPBasicSuite) == 16, "SPBasicSuite");
TS_HOST_STATIC_ASSERT(sizeof(ColourSpaceSuite) == 16, "ColourSpaceSuite");
TS_HOST_STATIC_ASSERT(sizeof(PropertyProcs) == 8, "PropertyProcs");
TS_HOST_STATIC_ASSERT(sizeof(HandleProcs) == 24, "HandleProcs");
TS_HOST_STATIC_ASSERT(sizeof(BigDocumentRecord) == 68, "BigDocumentRecord");
TS_HOST_STATIC_ASSERT(offsetof(BigDocumentRecord, filterRect32) == 4, "filterRect32");
TS_HOST_STATIC_ASSERT(offsetof(BigDocumentRecord, maskRect32) == 52, "maskRect32");
TS_HOST_STATIC_ASSERT(sizeof(AboutRecord) == 8, "AboutRecord");
TS_HOST_STATIC_ASSERT(sizeof(FilterRecord) == 128, "FilterRecord");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, advanceState) == 8, "advanceState");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, bigDocumentData) == 32, "bigDocumentData");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, inData) == 40, "inData");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, outData) == 48, "outData");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, inRowBytes) == 56, "inRowBytes");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, bufferSpace) == 68, "bufferSpace");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, imageMode) == 72, "imageMode");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, filterRect) == 76, "filterRect");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, maskRect) == 100, "maskRect");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, inLoPlane) == 108, "inLoPlane");
TS_HOST_STATIC_ASSERT(offsetof(FilterRecord, outPlaneBytes) == 122, "outPlaneBytes");

/* Every size and offset of the records, for a test that compares C's layout with C++'s. */
#define TS_HOST_LAYOUT(X) \
    X(sizeof(FilterRecord)) X(offsetof(FilterRecord, sSPBasic)) \
    X(offsetof(FilterRecord, advanceState)) X(offsetof(FilterRecord, propertyProcs)) \
    X(offsetof(FilterRecord, handleProcs)) X(offsetof(FilterRecord, bigDocumentData)) \
    X(offsetof(FilterRecord, inData)) X(offsetof(FilterRecord, outData)) \
    X(offsetof(FilterRecord, inRowBytes)) X(offsetof(FilterRecord, outRowBytes)) \
    X(offsetof(FilterRecord, maxSpace)) X(offsetof(FilterRecord, bufferSpace)) \
    X(offsetof(FilterRecord, imageMode)) X(offsetof(FilterRecord, planes)) \
    X(offsetof(FilterRecord, filterRect)) X(offsetof(FilterRecord, inRect)) \
    X(offsetof(FilterRecord, outRect)) X(offsetof(FilterRecord, maskRect)) \
    X(offsetof(FilterRecord, inLoPlane)) X(offsetof(FilterRecord, inHiPlane)) \
    X(offsetof(FilterRecord, outLoPlane)) X(offsetof(FilterRecord, outHiPlane)) \
    X(offsetof(FilterRecord, inColumnBytes)) X(offsetof(FilterRecord, inPlaneBytes)) \
    X(offsetof(FilterRecord, outColumnBytes)) X(offsetof(FilterRecord, outPlaneBytes)) \
    X(sizeof(BigDocumentRecord)) X(offsetof(BigDocumentRecord, PluginUsing32BitCoordinates)) \
    X(offsetof(BigDocumentRecord, filterRect32)) X(offsetof(BigDocumentRecord, inRect32)) \
    X(offsetof(BigDocumentRecord, outRect32)) X(offsetof(BigDocumentRecord, maskRect32)) \
    X(sizeof(AboutRecord)) X(sizeof(SPBasicSuite)) X(offsetof(SPBasicSuite, ReleaseSuite)) \
    X(sizeof(ColourSpaceSuite)) X(offsetof(ColourSpaceSuite, Convert16)) \
    X(sizeof(PropertyProcs)) X(sizeof(HandleProcs)) X(offsetof(HandleProcs, lockProc)) \
    X(offsetof(HandleProcs, disposeProc)) X(sizeof(HostRect)) X(offsetof(HostRect, right)) \
    X(sizeof(HostVRect)) X(offsetof(HostVRect, right)) X(sizeof(HostColour16))

/* TS_HOST_LAYOUT as the C compiler sees it: writes up to capacity values, answers how many
 * there are (hosts/plugin/HostInterfaceLayout.c). */
size_t tsHostLayoutC(size_t* values, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
