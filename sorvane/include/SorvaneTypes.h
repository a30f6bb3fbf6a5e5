/*
 * The engine's types as the facade's clients see them: result codes, status values, pixel
 * types, select modes, handles and records. It declares no function: the rooms that hand
 * handles and records around include this alone, and only the caller of the functions
 * includes Sorvane.h, which is built on it.
 */
#ifndef SORVANE_TYPES_H
#define SORVANE_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------------ */

#ifdef __cplusplus
} /* extern "C" */
/** Result codes of every facade function that creates nothing. */
namespace SvResult {
enum : int {
    Ok = 0,               /**< success */
    NotDone = 1,          /**< an argument outside what the operation supports, or nothing to do */
    Cancelled = 2,        /**< the progress callback asked to stop; status changes taken back */
    OutOfMemory = 3,      /**< an allocation failed; status changes taken back, library usable */
    Failure = 4,          /**< an unexpected failure; the library is now dead */
    LibraryDead = 5,      /**< refused: the library is dead */
    BadSession = 6,       /**< the session handle fails the check */
    BadLibrary = 7,       /**< the library handle, or the session's library, fails the check */
    OutOfMemoryFatal = 8, /**< an allocation failed where the state can not be restored; library dead */
    BadImage = 9,         /**< the image handle fails the check */
    NoSegmentation = 10,  /**< the operation needs a result of Analyse Image that does not exist */
};
}
extern "C" {
#else
enum {
    SvResult_Ok = 0, SvResult_NotDone = 1, SvResult_Cancelled = 2, SvResult_OutOfMemory = 3,
    SvResult_Failure = 4, SvResult_LibraryDead = 5, SvResult_BadSession = 6, SvResult_BadLibrary = 7,
    SvResult_OutOfMemoryFatal = 8, SvResult_BadImage = 9, SvResult_NoSegmentation = 10
};
#endif

/* ---- Status bytes, pixel types and select modes ------------------------------------ */

#ifdef __cplusplus
} /* extern "C" */
/** Values of a status byte: one class in the low four bits, with either flag. */
namespace SvPixelStatus {
enum Value : uint8_t {
    Outside = 0,      /**< outside the work area */
    Unassigned = 1,
    Keep = 2,
    Delete = 4,
    Complex = 8,      /**< shown to the user as "Blend" */
    ForcedEdge = 16,
    Protected = 32,
    Previewed = 64,   /**< set by the client before SvGenerateMask: a Patch whose preview is valid */
};
}
/** Values of a pixel type (SvImageDescriptor, SvImage). Channels lie blue, green, red, alpha. */
namespace SvPixelType {
enum Value : int {
    Status = 0,      /**< one status byte per pixel */
    Rgba8 = 1,       /**< four 8-bit channels, 0..255, alpha last */
    Rgba16 = 2,      /**< four 16-bit channels, 0..65535, alpha last */
    Rgba32768 = 3,   /**< four 16-bit channels, 0..32768, alpha last */
};
}
/** How far SvSelect reaches. */
namespace SvSelectMode {
enum Value : int {
    Exact = 0,  /**< the stroke's pixels */
    Local = 1,  /**< the objects the stroke touches, as far as they connect to it */
    Global = 2, /**< every pixel of the object groups the stroke touches */
};
}
extern "C" {
#else
enum {
    SvPixelStatus_Outside = 0, SvPixelStatus_Unassigned = 1, SvPixelStatus_Keep = 2, SvPixelStatus_Delete = 4,
    SvPixelStatus_Complex = 8, SvPixelStatus_ForcedEdge = 16, SvPixelStatus_Protected = 32,
    SvPixelStatus_Previewed = 64
};
enum { SvPixelType_Status = 0, SvPixelType_Rgba8 = 1, SvPixelType_Rgba16 = 2, SvPixelType_Rgba32768 = 3 };
enum { SvSelectMode_Exact = 0, SvSelectMode_Local = 1, SvSelectMode_Global = 2 };
#endif

/* ---- Handles and public records --------------------------------------------- */

/** An engine library (opaque). */
typedef struct SvLibrary SvLibrary;

/** One outline polyline published by a session: n points as (x, y) float pairs. */
typedef struct SvOutline {
    float* points; /**< 2n floats, x = column, y = row; owned by the publishing session */
    int32_t n;     /**< number of points */
    int32_t reserved; /**< always 0 */
} SvOutline;

/**
 * One named engine parameter, as the client sees it. The engine refreshes the record only
 * at the end of operations that change parameters; the texts belong to the session.
 */
typedef struct SvVariable {
    float fraction;      /**< the value as a fraction of its range, clamped to 0..1 */
    const char* name;    /**< the registered name, e.g. "imageTol" */
    const char* display; /**< the value as text, with "*" appended while it is uncommitted */
} SvVariable;

/** The public record of a session or sub-session. The client reads it, never writes it. */
typedef struct SvSession {
    int32_t x;             /**< column of the top-left pixel in the full image; 0 for a session */
    int32_t y;             /**< row of that pixel; 0 for a session */
    int32_t width;         /**< pixels per row */
    int32_t height;        /**< rows */
    int32_t dirtyX;        /**< the pixels whose status the last operation changed */
    int32_t dirtyY;
    int32_t dirtyWidth;    /**< 0 when nothing changed */
    int32_t dirtyHeight;   /**< 0 when nothing changed */
    float edgeTolerance;   /**< 1 minus the stored fraction of "imageTol" */
    int32_t edgeWidth;     /**< value of "inFocusEdgeWidth" */
    int32_t contrastAndTexture; /**< byte 0 "edgeContrast", byte 1 "textureFilter" */
    SvVariable* variables; /**< the session's parameter array */
    int32_t variableCount;
    int32_t segmented;     /**< 1 once Analyse Image has completed for this session */
    SvOutline* outlines;   /**< owned by the session */
    int32_t outlineCount;
} SvSession;

/** A client pixel buffer, passed by value; the engine never copies or frees the pixels. */
typedef struct SvImageDescriptor {
    int32_t width;
    int32_t height;
    int32_t rowBytes;  /**< bytes from the start of one row to the start of the next */
    int32_t pixelType; /**< SvPixelType */
    void* data;        /**< the first pixel */
} SvImageDescriptor;

/**
 * A block of status bytes placed in the full image: a Patch for SvBeginSubSession, a status
 * block for SvSetStatus. One byte per pixel; pixelType is carried, never read.
 */
typedef struct SvStatusRecord {
    int32_t x;         /**< column of the top-left pixel in the full image */
    int32_t y;         /**< row of that pixel */
    int32_t width;
    int32_t height;
    int32_t rowBytes;  /**< bytes from one row to the next, at least width when data is given */
    int32_t pixelType;
    void* data;        /**< the first byte, or null (a Patch without a mask) */
} SvStatusRecord;

/** The public record behind an image handle. The client reads it, never writes it. */
typedef struct SvImage {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t pixelType; /**< SvPixelType: Status, Rgba8, Rgba16 or Rgba32768 */
    void* data;
} SvImage;

/**
 * Progress callback: called with the percentage done (0..100) and the user word, on the
 * thread that runs the operation or on an analysis worker thread (never twice at once).
 * Answer 2 to ask a cancellable operation to stop, anything else to go on.
 */
typedef int (*SvProgressCallback)(uint8_t percent, int userWord);

/* ---- Mask generation records ----------------------------------------------------------- */

/** A rectangle of status-image pixels: columns x .. x + width - 1, rows y .. y + height - 1. */
typedef struct SvRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} SvRect;

/** One forced edge: a polyline the cut-out border must follow. */
typedef struct SvForcedEdgeLine {
    const float* points; /**< 2 × count floats, (x, y) in status pixels; an integer is a pixel's centre */
    uint32_t count;      /**< points, in drawing order */
    float width;         /**< in status pixels */
} SvForcedEdgeLine;

/** How one Patch is blended. */
typedef struct SvPatchBlend {
    SvStatusRecord mask;           /**< the Patch's box in status pixels; data non-zero inside, null: the whole box */
    uint8_t isPreviewed;           /**< non-zero on the Patch whose rectangle is passed */
    uint32_t foregroundOverrideCount; /**< not used by mask generation */
    uint32_t backgroundOverrideCount; /**< not used by mask generation */
    uint8_t foregroundOverride[3];    /**< not used by mask generation */
    uint8_t backgroundOverride[3];    /**< not used by mask generation */
    float blendRatio;              /**< 0..1 */
    uint8_t blendType;             /**< 0 default, 1 palette matting ("choices"), 3 membrane */
    float firstFraction;           /**< type 1: first palette fraction; type 3: membrane fraction */
    float secondFraction;          /**< type 1: second palette fraction */
} SvPatchBlend;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SORVANE_TYPES_H */
