/*
 * The facade of the Sorvane analysis and masking engine.
 *
 * With SorvaneTypes.h, which it builds on (the types, codes and records alone), this is the
 * only engine header a client includes. Every function is called on the
 * client's engine thread, one call at a time; none takes a lock. Functions that create
 * an object return a handle or null; every other function returns an SvResult code and
 * never lets an exception escape. The comments below name result codes, status values,
 * pixel types and select modes by their enumerators (in C with the prefix: SvResult_Ok)
 * and the fields of a record by their names.
 *
 * Threads: a library serves one thread at a time. Calls that involve one library (its
 * sessions, sub-sessions and status images included) must never overlap; two libraries may
 * be used from two threads at once. SvScaleImage involves no library and may run on any
 * thread; SvSetApplicationProgressCallback is process-wide and belongs before the first
 * operation. Progress callbacks may come from the engine's own worker threads.
 *
 * What the client keeps alive: the pixels given to SvBeginSession, unchanged, until that
 * session has ended (its sub-sessions read them too). Nothing else it passes outlives the
 * call: status blocks, strokes, rectangles, forced edges, Patch blend records with their
 * masks, the buffers of SvGenerateMask and SvScaleImage and the pixels SvNewStatusImage
 * reads are read during the call only, and the Patch mask given to SvBeginSubSession is
 * copied there. What the engine hands out stays its own: a status image lives until
 * SvFinish, a session record until the session ends, its outline array until the next
 * SvAnalyseImage of that session.
 */
#ifndef SORVANE_H
#define SORVANE_H

#include "SorvaneTypes.h"

#ifdef __cplusplus
extern "C" {
#endif


/* ---- Library ---------------------------------------------------------------- */

/**
 * Creates an engine library. Returns null if anything fails. A second library may be
 * created while another one exists.
 */
SvLibrary* SvInit(void);

/**
 * Destroys a library with every session and image still registered with it.
 * Returns Ok; BadLibrary for a handle that is not a live library; LibraryDead for a dead
 * library, which is destroyed all the same (every failure that kills a library leaves its
 * objects safe to destroy; only their contents can not be trusted): afterwards its handle
 * and those of its sessions and images are stale, as after Ok. Failure if destruction
 * failed (the library is then dead; a later call tries again).
 */
int SvFinish(SvLibrary* library);

/**
 * Installs the application's progress function, which the engine reports to (with user
 * word 0) for every operation that takes no callback argument. Null reports nothing.
 * Call it before the first operation; the engine reads it at the start of each operation.
 */
void SvSetApplicationProgressCallback(SvProgressCallback callback);

/* ---- Status images ---------------------------------------------------------- */

/**
 * Creates a status image for a client colour image: width × height status bytes, one per
 * pixel, Unassigned where the pixel's alpha equals the channel maximum of its type
 * (255, 65535, or 32768 for Rgba32768) and Outside everywhere else. For pixel type Status
 * or a type outside Status..Rgba32768 every byte is Unassigned and data is not read.
 *
 * width, height: pixels, both positive. rowBytes: bytes from one client row to the next,
 * at least width × bytes per pixel and a whole number of pixels (colour types only).
 * pixelType: SvPixelType. data: the first client pixel, aligned to its channel size; may be
 * null for a type that is not read. The client's pixels are read during the call only.
 *
 * The status image's rows are the width rounded up to a multiple of 4 bytes and its data
 * starts on a multiple of 4. It belongs to the library until SvFinish.
 * Returns null for a library that is not live or is dead, for any bad argument above, and
 * when the image can not be made (the library stays alive). Engine thread.
 */
SvImage* SvNewStatusImage(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelType,
                          const void* data);

/* ---- Parameters ------------------------------------------------------------- */

/**
 * Sets the edge-finding parameters of a session or sub-session for its next Analyse Image.
 * tolerance is in 0..1 (0 the strictest); edgeWidth is the in-focus edge width in pixels
 * (1..32); contrastAndTexture holds the edge contrast (0 low, 1 medium, 2 high) in byte 0
 * and the texture filter (0 fine, 1 medium, 2 coarse) in byte 1. Values outside these
 * ranges are clamped to them; a NaN tolerance leaves the tolerance as it was. The session
 * record's edgeTolerance, edgeWidth and contrastAndTexture and its parameter array
 * (variables) are refreshed.
 * Returns Ok; BadSession, BadLibrary or LibraryDead for a bad session, bad library or dead
 * library; Failure on an unexpected failure (the library is then dead). Engine thread.
 */
int SvSetEdgeDetectionParameters(SvSession* session, float tolerance, int edgeWidth,
                                 int contrastAndTexture);

/* ---- Sessions ---------------------------------------------------------------- */

/**
 * Begins a session over the client's 8-bit RGBA image (pixel type Rgba8). The engine reads the
 * pixels in place for the session's whole life and never copies or frees them: the client
 * keeps them alive and unchanged until it ends the session.
 * width, height: pixels, both above 0. rowBytes: bytes from one row to the next, at least
 * 4 × width and a multiple of 4. data: the first pixel, not null.
 * The new record holds x = y = 0, the size (width, height), a zero dirty rectangle, the
 * edge-finding defaults for the image size in edgeTolerance, edgeWidth and
 * contrastAndTexture, the parameter array (variables, variableCount), segmented 0 and no
 * outlines (outlines null, outlineCount 0).
 * Returns null for a library that is not live or is dead, for any bad argument above, and
 * on failure (out of memory and unexpected failures kill the library). Reports to the
 * application's progress function. Engine thread.
 */
SvSession* SvBeginSession(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes,
                          int32_t pixelType, const void* data);

/**
 * Begins a sub-session over one Patch of a session's image. patch gives the rectangle in
 * full-image coordinates (it must lie inside the session's image, with width and height
 * above 0) and, when data is not null, a mask (non-zero bytes belong to the Patch; rowBytes
 * at least width), whose outline becomes the sub-session's outline list. The mask is
 * copied: the client may free or reuse it once the call returns. separate non-zero
 * gives the sub-session its own analysis and parameters (defaults for the Patch's size);
 * otherwise it shares its parent's analysis results, and its edgeTolerance, edgeWidth,
 * contrastAndTexture, variables and variableCount show the parent's parameters (again after
 * each analysis of the parent; setting its own changes only what it shows). session must be a session, not a
 * sub-session. The sub-session's arrays use full-image coordinates; it must be ended before
 * its parent (ending the parent ends it too).
 * Returns null for a bad session or argument, on failure, and when the application's
 * progress function asks to stop at the final report (nothing of the sub-session remains).
 * Engine thread.
 */
SvSession* SvBeginSubSession(SvSession* session, const SvStatusRecord* patch, int separate);

/**
 * Ends a session or sub-session and frees everything the engine holds for it (never the
 * client's buffers). Ending a session ends its open sub-sessions first.
 * Returns Ok; BadSession, BadLibrary or LibraryDead for a bad session, bad library or dead
 * library; Failure on an unexpected failure (the library is then dead). Engine thread.
 */
int SvEndSession(SvSession* session);

/* ---- Analysis ------------------------------------------------------------------ */

/**
 * Analyse Image: brings the session's analysis up to date with its engine variables (a full
 * analysis the first time and after a failed one or a change of the colour depth, quantile
 * or texture; an incremental one after other edge-detection changes; none otherwise) and
 * rebuilds the outlines (outlines, outlineCount). callback gets percentages 0..100 (user
 * word 0) and may answer 2 to stop.
 * Returns Ok (segmented becomes 1); Cancelled and OutOfMemory, both with the parameters back
 * at the last finished analysis and segmented 0; Failure on an unexpected failure, also when
 * memory runs out while the outlines are collected (after the 90 % report), and
 * OutOfMemoryFatal when restoring the parameters runs out of memory (the library is then
 * dead); NoSegmentation for a sub-session that shares its parent's analysis; BadSession,
 * BadLibrary or LibraryDead for a bad session, bad library or dead library. Engine thread.
 */
int SvAnalyseImage(SvSession* session, SvProgressCallback callback);

/* ---- Status operations -------------------------------------------------------- */

/**
 * Writes a status block into the status image for a session or sub-session, as one undo
 * step: over the overlap of the block and the session (a larger status image changes
 * nowhere else), a byte becomes the block byte's bits 0..5 where both are non-zero (a
 * block byte without any of those bits, Outside or work bits 64 and 128 alone, leaves the
 * pixel alone; a pixel outside the work area stays Outside). The block is read during the
 * call only. The session's dirty rectangle (dirtyX, dirtyY, dirtyWidth, dirtyHeight)
 * becomes the overlap. image: a status image made by SvNewStatusImage of the session's
 * library for the session's image. Opens an undo group only when none can take the step.
 * Returns Ok; BadImage for a bad image, before any other check, and for an image of another
 * library, after the session checks; BadSession, BadLibrary or LibraryDead for a bad
 * session, library or dead library; NotDone for a null or malformed block (negative sizes,
 * rowBytes below width, a corner x, y, x + width - 1 or y + height - 1 outside
 * -2^30..2^30) or an image smaller than the session, changing nothing; Cancelled when the
 * application's progress function asks to stop, OutOfMemory when memory runs out (both take
 * this call's change back and leave the undo and redo history as the call found it);
 * Failure on an unexpected failure (the library is then dead). Engine thread.
 */
int SvSetStatus(SvImage* image, SvSession* session, const SvStatusRecord* block);

/**
 * Copies the parent's status for image into a sub-session's local status image before an
 * edit inside the Patch (masked Patches keep Outside outside their mask), as one undo step in the
 * sub-session's stack. No progress is reported.
 * Returns the codes of SvSetStatus; BadSession as well for a session without a parent.
 */
int SvPullStatusFromParent(SvImage* image, SvSession* subSession);

/**
 * Writes a sub-session's local status for image back into its parent after an edit, as one
 * undo step in the parent's stack (open the group on the parent first). Pixels outside a
 * Patch mask are left alone. No progress is reported.
 * Returns the codes of SvSetStatus; BadSession as well for a session without a parent.
 */
int SvPushStatusToParent(SvImage* image, SvSession* subSession);

/* ---- Selection ---------------------------------------------------------------- */

/**
 * Select: paints a class or flag into the status image for a session or sub-session over a
 * stroke. mode Exact paints the stroke's pixels; Local the objects the stroke touches, as
 * far as they connect to it; Global every pixel of the object groups it touches; 3 is a
 * Local variant without expansion; other modes paint nothing. stroke gives
 * the stroke rectangle in full-image coordinates and, when data is not null, its mask
 * (non-zero bytes belong to the stroke), with the rules of SvSetStatus's block; it is
 * read during the call only. statusClass and
 * overwriteSet (low bytes used) are an SvPixelStatus value or flag and the status bits the
 * stroke may replace; pixels outside the work area, forced edges and protected pixels
 * change only when the overwrite set allows it. strength is truncated toward zero; the
 * objects are the groups of the region partition at level strength - 1, rebuilt when the
 * level changes. A class equal to the overwrite set changes nothing; forced-edge and
 * protection edits (ForcedEdge or Protected) record no undo step (SvUndo never takes them
 * back, though a cancelled or out-of-memory call does), the others one step in the open
 * group. callback gets percentages 0..100 (user word 0) and may answer 2 to stop.
 * Returns Ok; BadImage for a bad image or one of another library (as for SvSetStatus);
 * BadSession, BadLibrary or LibraryDead for a bad session, library or dead library;
 * NoSegmentation for mode Local, Global or 3 before Analyse Image has completed for the
 * session (or, for a sub-session sharing its parent's analysis, the parent), never for other
 * modes; NotDone for a null or malformed stroke or an image smaller than the session,
 * changing nothing; Cancelled and OutOfMemory, both taking back this call's change and
 * leaving the undo and redo history as the call found it (a rebuilt partition stays);
 * Failure on an unexpected failure (the library is then dead). The session's dirty
 * rectangle becomes the changed pixels' box. Engine thread.
 */
int SvSelect(int mode, SvImage* image, SvSession* session, const SvStatusRecord* stroke, int statusClass,
             int overwriteSet, float strength, SvProgressCallback callback);

/**
 * Auto complex, run after a Keep or Delete stroke: near the stroke (its changed box grown by
 * 32 pixels) the stroke and the opposite class compete in a flood over the analysis' edges;
 * after a Local or Global stroke the pixels its basin encloses take its class, and with
 * blendWidth not 0 Complex discs (radius edge width × blendWidth / 2 + 0.49 pixels) are laid
 * along the line where the two basins meet. Forced-edge and protected pixels never change.
 * The change joins the stroke's undo group. callback as for SvSelect.
 * Returns Ok (also when there is nothing to do: blend width 0 after an Exact stroke, or no
 * stroke since the last undo, redo or roll-back); NoSegmentation before Analyse Image has
 * completed (as for SvSelect); the other codes of SvSelect, where Cancelled and OutOfMemory
 * take back this call's change and leave the stroke. Engine thread.
 */
int SvAutoComplex(SvImage* image, SvSession* session, float blendWidth, SvProgressCallback callback);

/**
 * Despeckle: fills the unassigned holes that an (strength + 1)-pixel square can cover from
 * the pixels the last status edit painted, inside that edit's changed box, with the edit's
 * class; holes touching the box's border and pixels of other classes stay. Strength 0 does
 * nothing. Reports to the application's progress function, which may answer 2 to stop.
 * Returns the codes of SvAutoComplex. Engine thread.
 */
int SvDespeckleSelection(SvImage* image, SvSession* session, uint8_t strength);

/**
 * Auto fill: every unassigned pixel without a flag takes the class opposite to statusClass
 * (Keep fills with Delete, Delete with Keep; Outside (0) takes the Keep or Delete bits of the
 * first status byte, row by row, that has either), connected to the painted area or not.
 * With width not 0 and an analysed session, Complex discs whose radii follow the edge widths
 * are laid along the border of the painted class first (a disc whose square meets a flagged
 * pixel is left out); an unanalysed session fills with width 0. rectangle, when not null,
 * points to four ints x, y, width, height in image coordinates and limits the fill to its
 * part inside the image (sessions only). One undo step in the open group. Reports to the
 * application's progress function, which may answer 2 to stop.
 * Returns Ok; NotDone, changing nothing, for statusClass (low byte) other than 0, Keep or
 * Delete, for a rectangle in a sub-session or one outside the image, for 0 when no
 * pixel has the Keep or Delete bit, and for an image smaller than the session; BadImage,
 * BadSession, BadLibrary, LibraryDead, Cancelled, OutOfMemory and Failure as for SvSelect.
 * Engine thread.
 */
int SvAutoFill(SvImage* image, SvSession* session, const int32_t* rectangle, int statusClass, float width);

/* ---- Undo -------------------------------------------------------------------- */

/**
 * Opens a new undo group in a session's stack (dropping its redo history and, beyond 200
 * groups, the oldest group). The next status edits go into it.
 * Returns Ok; BadSession, BadLibrary or LibraryDead for a bad session, library or dead
 * library; Failure on an unexpected failure (the library is then dead). Engine thread.
 */
int SvBeginUndoStep(SvSession* session);

/**
 * Undoes (SvUndo) or redoes (SvRedo) the newest group of a session's stack, byte for byte;
 * with nothing to undo or redo it changes nothing. The session's dirty rectangle becomes the
 * box of the pixels the group covers (zeros when none). Reports to the application's
 * progress function and can not be cancelled.
 * Returns Ok; BadSession, BadLibrary or LibraryDead for a bad session, library or dead
 * library; OutOfMemoryFatal when memory runs out (the state can not be restored) and Failure
 * on any other failure, both killing the library. Engine thread.
 */
int SvUndo(SvSession* session);
int SvRedo(SvSession* session);

/**
 * Writes the number of groups SvUndo (SvNumAvailableUndo) or SvRedo (SvNumAvailableRedo)
 * can take, 0..200, into count.
 * Returns Ok; BadSession, BadLibrary or LibraryDead for a bad session, library or dead
 * library, and NotDone for a null count, without writing. Engine thread.
 */
int SvNumAvailableUndo(SvSession* session, unsigned int* count);
int SvNumAvailableRedo(SvSession* session, unsigned int* count);

/* ---- Image reduction --------------------------------------------------------- */

/**
 * Reduces an 8-bit RGBA image (pixel type Rgba8) by 2, 4 or 8 into destination: each
 * destination channel is the median of a round footprint of source pixels (4, 12 or 52
 * samples; the mean of the two middle values, rounded down). The factor is the source size
 * divided by the destination size, rounded up per axis, the larger of the two (3 becomes 4
 * and 7 becomes 8; 5, 6 and above 8 are refused); the destination should have
 * ceil(source / factor) rows and columns, its last row and column coming from the source's
 * last rows and columns. Factor 1 copies an image of the same size.
 * Returns Ok after the reduction; NotDone (nothing written) when either pixel type is not
 * Rgba8, a buffer is empty, has no data, rows shorter than its width or a row stride that is
 * not a whole number of pixels, the factor is not 1, 2, 4 or 8, or factor 1 is asked for two
 * different sizes; Failure when the source is smaller than the factor on an axis ("Image
 * too small", nothing written). Needs no library; any thread.
 */
int SvScaleImage(SvImageDescriptor destination, SvImageDescriptor source);

/* ---- Mask generation ----------------------------------------------------------- */


/**
 * Generates the cut-out: writes colour and alpha of output from the session's status for
 * status image (Keep opaque, Delete transparent, Blend feathered or palette-matted, forced
 * edges last) and the client's source pixels. rectangle (status pixels) limits the run to
 * a Patch preview, which leaves the status and the undo history as they were (also for a
 * rectangle covering the whole image) and prints "nUndo " and a count on standard output;
 * null generates the whole image, keeping the auto fill of a status that holds only Keep
 * or only Delete as one undo group of the session when the call returns Ok.
 *
 * output and source: the same width and height, K = 1, 2, 4 or 8 times the status image's
 * (output rows - 1 over status rows - 1 within 10 % of K, on each axis of more than one
 * pixel); source's pixel type (Rgba8, Rgba16 or Rgba32768) governs both; rows a whole number of pixels,
 * data aligned to the channel size (2 bytes for Rgba16 and Rgba32768). autoBlendWidth: width of
 * the blend band of an auto fill. blendRatio: the image-wide blend ratio, clamped to 0..1 (NaN acts
 * as 0). forcedEdges: forcedEdgeCount lines (repeated points dropped; a line needs two).
 * patches: patchCount records, their boxes inside the status image. A palette-matting
 * Patch builds its palettes from its own cells inside the work box: a preview rectangle
 * holding Blend cells of such a Patch but none of its Keep or none of its Delete cells
 * makes the matting fail (NotDone), even where the whole-image run would matte those cells.
 * Reports to the application's progress function, which may stop the run.
 *
 * Returns Ok with the cut-out written; the output image is untouched otherwise. NotDone for
 * a source pixel type outside Rgba8..Rgba32768, sizes that fit no K, a bad buffer, forced
 * edge or Patch record, an empty work box, or when palette matting failed (status edits
 * taken back); Cancelled and OutOfMemory (status edits taken back, the undo and redo history
 * as the call found it); Failure on an unexpected failure (the library is then dead);
 * BadImage for a bad status image, checked first; BadSession, BadLibrary or LibraryDead for
 * a bad session, library or dead library; BadImage as well for a status image of another
 * library, after those; NoSegmentation when the session (or the parent whose analysis it
 * shares) is not analysed. Engine thread.
 */
int SvGenerateMask(const SvRect* rectangle, SvSession* session, SvImageDescriptor output, SvImageDescriptor source,
                   SvImage* statusImage, const SvForcedEdgeLine* forcedEdges, uint32_t forcedEdgeCount,
                   float autoBlendWidth, float blendRatio, const SvPatchBlend* patches, uint32_t patchCount);


#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SORVANE_H */
