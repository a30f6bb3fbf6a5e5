// Steps over libraries, status images, sessions, parameters, analysis and the undo history.
#include "SequenceRunner.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace facadeseq {
namespace {

// Sub-sessions count as sessions here, so they use up part of the limit that stepBeginSession
// sets.
int countOf(const World& w, const void* library, bool sessions)
{
    int n = 0;
    if (sessions) {
        for (const SessionModel& s : w.sessions)
            n += s.library == library;
    } else {
        for (const ImageModel& i : w.images)
            n += i.library == library;
    }
    return n;
}

// The kernel fault points an analysis passes.
const std::vector<const char*> kAnalysisPoints = {"runImageAnalysis", "classifyPlanePair", "watershedLevel",
                                                  "histogramPlane", "gradientBand", "restoreAfterFailedAnalysis"};

// The byte SvNewStatusImage makes from one client pixel: 1 where alpha is the maximum.
std::uint8_t statusFromAlpha(const std::uint8_t* data, int rowBytes, int type, int x, int y, int maximum)
{
    // Type 1 has 4 bytes a pixel, the other types read here have 8. The row is widened to size_t
    // before multiplying, so the offset is not computed in int.
    const std::uint8_t* pixel = data + std::size_t(y) * rowBytes + std::size_t(x) * (type == 1 ? 4 : 8);
    // The shift binds tighter than the or: bytes 6 and 7 form the 16-bit alpha, low byte first, so
    // 0xFF and 0xFF give 65535.
    const int alpha = type == 1 ? pixel[3] : pixel[6] | pixel[7] << 8;
    return alpha == maximum ? 1 : 0;
}

} // namespace

// Keeps at most two live libraries; with two already there the step makes a status image instead.
// Dead libraries do not count, so a run can go on after one has died.
void SequenceRunner::stepInit()
{
    int live = 0;
    for (const LibraryModel& l : world_.libraries)
        live += !l.dead;
    if (live >= 2)
        return stepNewStatusImage();
    begin("SvInit()");
    StepHazard hazard = chooseHazard(Family::Create);
    // The result is not put through judge(), which would weigh a stop against the answer, so a
    // chosen stop is dropped.
    if (hazard.kind == StepHazard::Stop)
        hazard.kind = StepHazard::None;
    StepEvents events;
    SvLibrary* made = nullptr;
    // callWith wants an int from the call, so the lambda returns a dummy 0 and hands the pointer
    // out through the captured variable.
    callWith(hazard, events, [&] {
        made = SvInit();
        return 0;
    });
    // Null is accepted when the armed fault fired or the armed allocation failed; a hazard that
    // was chosen but not reached excuses nothing.
    if (made == nullptr && !events.faultFired && !events.allocationFailed)
        return fail("SvInit gave null");
    if (made != nullptr)
        world_.libraries.push_back({made});
}

void SequenceRunner::stepFinish()
{
    const void* handle = libraryHandle();
    begin("SvFinish(" + hex(handle) + ")");
    Expectation e{Family::Plain, world_.libraryCodes(handle)};
    // A set that contains Ok means the handle is good, and an empty refusal is how Expectation
    // says so. For a retired handle the set lacks Ok and stays as the refusal.
    if (holds(e.refusal, 0))
        e.refusal = 0;
    // Taken before the call, since a refusal is checked by comparing with this state.
    const Snapshot before = snapshot();
    const StepHazard hazard = chooseHazard(Family::Plain);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvFinish(static_cast<SvLibrary*>(const_cast<void*>(handle))); });
    if (!judge(answer, e, events, hazard))
        return;
    // Success drops the library and everything it held from the model, so there is nothing left to
    // compare with the snapshot.
    if (answer == SvResult::Ok)
        return world_.finishLibrary(handle);
    settleDeath(answer, handle);
    // A refused or failed SvFinish may have released part of what the library held.
    if (answer == SvResult::LibraryDead || answer == SvResult::Failure) {
        world_.retireLibrary(handle);
        return;
    }
    if (answer != SvResult::Failure)
        expectUnchanged(before, "a refused SvFinish");
}

// Picks a buffer and may bend one or more arguments, then works out from the final values whether
// the call must succeed. A made image is checked byte by byte against the client's alpha before it
// joins the model.
void SequenceRunner::stepNewStatusImage()
{
    const void* library = libraryHandle();
    // Mostly the scene's own size; sometimes larger (a status image bigger than its
    // session), smaller, of another type, or malformed.
    ClientPixels* pixels = &world_.scene;
    if (allowed(kLargerImages) && rng_.chance(0.2))
        pixels = &world_.largeScene;
    else if (rng_.chance(0.15))
        pixels = &world_.deepScene;
    int width = pixels->width, height = pixels->height, rowBytes = pixels->rowBytes();
    int type = pixels->channelBytes == 1 ? 1 : rng_.between(2, 3);
    const std::uint8_t* data = pixels->bytes.data();
    bool usable = true;
    // The row length stays that of the whole buffer, so a smaller image reads its top left part:
    // from a 32 × 24 scene at most 16 × 12 pixels with rows of 128 bytes.
    if (rng_.chance(0.1)) {
        width = rng_.between(1, pixels->width / 2);
        height = rng_.between(1, pixels->height / 2);
    }
    // For types outside 1 to 3 the pixels are expected to go unread: null data and sizes beyond
    // the buffer stay usable, and every status byte must then be 1.
    if (rng_.chance(0.1)) {
        type = rng_.oneOf({0, 7, -1});
        data = rng_.chance(0.5) ? nullptr : data;
        width = allowed(kLargerImages) ? rng_.between(1, 48) : rng_.between(1, 32);
        height = allowed(kLargerImages) ? rng_.between(1, 40) : rng_.between(1, 24);
    } else if (allowed(kEdgeRecords) && rng_.chance(0.25)) {
        switch (rng_.below(5)) {
        case 0: width = edgeSize(-3, 0); break;
        case 1: height = edgeSize(-3, 0); break;
        case 2: rowBytes = rowBytes - 1 - rng_.below(8); break;
        case 3: data = nullptr; break;
        default: width = INT_MAX; break;
        }
    } else if (allowed(kOddBuffers) && type != 1 && rng_.chance(0.2)) {
        data += 1;   // a 16-bit buffer at an odd address
        usable = false;
    }
    const int pixelBytes = (type == 1 ? 4 : 8);
    // Judged from the final values, because a shortened row can still be enough: 120 bytes hold 16
    // RGBA8 pixels but not 32. The product is taken in 64 bits, as a width of INT_MAX times 4
    // overflows an int.
    if (type >= 1 && type <= 3 && (std::int64_t(rowBytes) < std::int64_t(width) * pixelBytes || rowBytes % pixelBytes))
        usable = false;
    if (width <= 0 || height <= 0 || width == INT_MAX)
        usable = false;
    if (type >= 1 && type <= 3 && data == nullptr)
        usable = false;
    begin("SvNewStatusImage(" + hex(library) + ", " + std::to_string(width) + ", " + std::to_string(height) + ", "
          + std::to_string(rowBytes) + ", " + std::to_string(type) + ", " + hex(data) + ")");
    LibraryModel* model = world_.library(library);
    // The limit of five applies to live libraries. A dead or unknown one gets through, because the
    // call is expected to be refused and adds no image.
    if (model != nullptr && !model->dead && countOf(world_, library, false) >= 5)
        return;   // enough images to choose from
    Expectation e{Family::NewImage, 0, code(kMade)};
    const Codes libraryCodes = world_.libraryCodes(library);
    if (!holds(libraryCodes, 0) || !usable)
        e.refusal = code(kNullAlive);
    // Noted before the call: createAnswer needs it to tell a null from a library that was already
    // dead from a null that came with its death.
    const bool wasAlive = holds(libraryCodes, 0);
    const StepHazard hazard = chooseHazard(Family::NewImage, {"SvNewStatusImage.fill"});
    StepEvents events;
    SvImage* made = nullptr;
    const int answer = callWith(hazard, events, [&] {
        made = SvNewStatusImage(static_cast<SvLibrary*>(const_cast<void*>(library)), width, height, rowBytes, type, data);
        return 0;
    });
    (void)answer;
    if (!judge(createAnswer(made, library, wasAlive), e, events, hazard) || made == nullptr)
        return;
    // Rows must hold the width and be a multiple of 4 bytes, so a width of 5 needs at least 8, and
    // the data must start on a 4-byte boundary.
    if (made->width != width || made->height != height || made->pixelType != 0 || made->rowBytes < width
        || made->rowBytes % 4 != 0 || reinterpret_cast<std::uintptr_t>(made->data) % 4 != 0)
        return fail("status image record " + std::to_string(made->width) + "x" + std::to_string(made->height)
                    + " rows " + std::to_string(made->rowBytes));
    // The alpha that counts as opaque depends on the type. Pixels from makeScene have 16-bit alpha
    // 0 or 65535, so read as type 3, where 32768 is the maximum, they give status 0 throughout.
    const int maximum = type == 1 ? 255 : type == 2 ? 65535 : 32768;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t expected = type >= 1 && type <= 3 ? statusFromAlpha(data, rowBytes, type, x, y, maximum) : 1;
            // The image's own row length is used here, while statusFromAlpha steps by the
            // client's; the two differ.
            if (static_cast<const std::uint8_t*>(made->data)[std::size_t(y) * made->rowBytes + x] != expected)
                return fail("status byte (" + std::to_string(x) + ", " + std::to_string(y) + ") not from alpha");
        }
    world_.images.push_back({made, static_cast<SvLibrary*>(const_cast<void*>(library)), width, height});
}

// With four sessions on a live library, sub-sessions included, the step ends a session instead,
// which keeps the number of objects bounded.
void SequenceRunner::stepBeginSession()
{
    const void* library = libraryHandle();
    const LibraryModel* model = world_.library(library);
    if (model != nullptr && !model->dead && countOf(world_, library, true) >= 4)
        return stepEndSession();
    // The defaults describe the whole scene: 32 pixels of 4 bytes make rows of 128.
    int width = 32, height = 24, rowBytes = 128, type = 1;
    const void* data = world_.scene.data();
    if (allowed(kLargerImages) && rng_.chance(0.15)) {
        width = 16;   // a smaller session over the same rows: status images are larger
        height = 12;
    }
    if (allowed(kEdgeRecords) && rng_.chance(0.25)) {
        switch (rng_.below(6)) {
        case 0: width = edgeSize(-3, 0); break;
        case 1: height = edgeSize(-3, 0); break;
        case 2: rowBytes = rowBytes - 1 - rng_.below(4); break;   // short or no whole pixel
        case 3: data = nullptr; break;
        case 4: type = rng_.oneOf({0, 2, 3, -1}); break;
        default: rowBytes = INT_MIN; break;
        }
    }
    // Computed from the final arguments, since the changes above can combine. Rows of 124 bytes
    // are too short for 32 pixels but serve a session 16 wide. The 64-bit comparison also takes a
    // row length of INT_MIN.
    const bool usable = data != nullptr && width > 0 && height > 0 && type == 1
                        && std::int64_t(rowBytes) >= 4 * std::int64_t(width) && rowBytes % 4 == 0;
    begin("SvBeginSession(" + hex(library) + ", " + std::to_string(width) + ", " + std::to_string(height) + ", "
          + std::to_string(rowBytes) + ", " + std::to_string(type) + ", " + hex(data) + ")");
    const Codes libraryCodes = world_.libraryCodes(library);
    const bool wasAlive = holds(libraryCodes, 0);
    Expectation e{Family::Create, 0, code(kMade)};
    if (!wasAlive || !usable)
        e.refusal = code(kNullAlive);
    const StepHazard hazard = chooseHazard(Family::Create);
    StepEvents events;
    SvSession* made = nullptr;
    callWith(hazard, events, [&] {
        made = SvBeginSession(static_cast<SvLibrary*>(const_cast<void*>(library)), width, height, rowBytes, type, data);
        return 0;
    });
    const int answer = createAnswer(made, library, wasAlive);
    if (!judge(answer, e, events, hazard))
        return;
    // Comes before the return on null, because a null answer may be the one that says the library
    // has died.
    settleDeath(answer, library);
    if (made == nullptr)
        return;
    SessionModel s{made, static_cast<SvLibrary*>(const_cast<void*>(library)), nullptr, 0, 0, width, height, false, false, {}};
    // Added before the record is checked: the engine object exists even if its record is wrong,
    // and later steps must know of it.
    world_.sessions.push_back(s);
    if (made->dirtyWidth != 0 || made->dirtyHeight != 0 || made->segmented != 0 || made->outlineCount != 0)
        fail("a new session's record is not empty");
}

// Begins a sub-session on a rectangle of its parent, with or without an analysis of its own. With
// two sub-sessions already on the parent it runs a push instead.
void SequenceRunner::stepBeginSubSession()
{
    SessionModel* parent = nullptr;
    const void* handle = sessionHandle(&parent);
    // A chosen sub-session is mostly swapped for its parent, and the handle with it. The other 30
    // % go through as they are, to see nesting refused.
    if (parent != nullptr && parent->parent != nullptr && rng_.chance(0.7) && parent->parent != nullptr)
        parent = world_.session(parent->parent), handle = parent->handle;
    int subs = 0;
    for (const SessionModel& s : world_.sessions)
        subs += parent != nullptr && s.parent == parent->handle;
    if (subs >= 2)
        return stepPush();
    // Patch coordinates count from the parent's top left corner. An unknown handle has no size, so
    // the scene's 32 × 24 stands in and the rest of the arguments stay plausible.
    const Box whole = parent != nullptr ? Box{0, 0, parent->width, parent->height} : Box{0, 0, 32, 24};
    // Shared ownership lets the model keep the bytes alive after this step returns.
    auto mask = std::make_shared<std::vector<std::uint8_t>>();
    static const std::uint8_t maskBytes[] = {0, 1, 1, 255, 7};
    bool malformed = false;
    SvStatusRecord patch = chooseRecord(whole, true, *mask, malformed, maskBytes, 5);
    const bool separate = rng_.chance(0.4);
    const bool nullPatch = allowed(kEdgeRecords) && rng_.chance(0.03);
    // The patch must lie wholly inside the parent: x 20 with width 12 just fits in 32, width 13
    // does not. The sums are 64-bit so that a huge size cannot wrap round to a small one.
    bool usable = !malformed && patch.width > 0 && patch.height > 0 && patch.x >= 0 && patch.y >= 0
                  && patch.x + std::int64_t(patch.width) <= whole.x1 && patch.y + std::int64_t(patch.height) <= whole.y1
                  && !nullPatch;
    begin("SvBeginSubSession(" + hex(handle) + ", {" + std::to_string(patch.x) + ", " + std::to_string(patch.y) + ", "
          + std::to_string(patch.width) + ", " + std::to_string(patch.height) + ", " + std::to_string(patch.rowBytes)
          + (patch.data ? ", mask" : ", null") + "}, " + std::to_string(separate) + ")");
    const Codes sessionCodes = world_.sessionCodes(handle);
    const bool wasAlive = holds(sessionCodes, 0);
    Expectation e{Family::Create, 0, code(kMade)};
    // A live handle is not enough: the parent must be a session itself, not a sub-session.
    if (!wasAlive || !usable || parent == nullptr || parent->parent != nullptr)
        e.refusal = code(kNullAlive);
    const StepHazard hazard = chooseHazard(Family::Create);
    StepEvents events;
    SvSession* made = nullptr;
    callWith(hazard, events, [&] {
        made = SvBeginSubSession(static_cast<SvSession*>(const_cast<void*>(handle)), nullPatch ? nullptr : &patch,
                                 separate);
        return 0;
    });
    const int answer = createAnswer(made, parent != nullptr ? parent->library : nullptr, wasAlive);
    if (!judge(answer, e, events, hazard))
        return;
    settleDeath(answer, parent != nullptr ? parent->library : nullptr);
    if (made == nullptr)
        return;
    // Copies what it needs from the parent now, as the pointer leads into world_.sessions and the
    // push_back below may move that vector.
    SessionModel s{made, parent->library, parent->handle, patch.x, patch.y, patch.width, patch.height, separate, false, {}};
    // Overwriting comes before the release, so a read of the old bytes would find 0xEE. The model
    // then holds no mask for this sub-session.
    if (allowed(kReleasedMasks) && rng_.chance(0.5))
        mask->assign(mask->size(), 0xEE), mask.reset();   // the client reuses and frees its mask
    s.mask = mask;
    world_.sessions.push_back(s);
}

// On success the model drops the session together with its sub-sessions. Any other answer leaves
// them in place, and except after Failure the images and counts must be as before.
void SequenceRunner::stepEndSession()
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen);
    begin("SvEndSession(" + hex(handle) + ")");
    Expectation e{Family::Plain, world_.sessionCodes(handle)};
    if (holds(e.refusal, 0))
        e.refusal = 0;
    const Snapshot before = snapshot();
    const StepHazard hazard = chooseHazard(Family::Plain);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvEndSession(static_cast<SvSession*>(const_cast<void*>(handle))); });
    if (!judge(answer, e, events, hazard))
        return;
    if (answer == SvResult::Ok)
        return world_.endSession(handle);
    // An unknown or ended handle has no model and so no library to mark.
    if (chosen != nullptr)
        settleDeath(answer, chosen->library);
    if (answer != SvResult::Failure)
        expectUnchanged(before, "a refused SvEndSession");
}

void SequenceRunner::stepSetEdgeDetection()
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen, true);
    // Both ranges reach past the limits the record is held to, 0 to 1 and 1 to 32, so the clamping
    // is exercised as well.
    const float tolerance = oddFloat(-0.2f, 1.2f);
    const int edgeWidth = edgeInt(-2, 40);
    // Usually two values from 0 to 2, one in the low byte and one in the next: 2 and 1 make
    // 0x0102, that is 258.
    const int contrastAndTexture = allowed(kEdgeRecords) && rng_.chance(0.2) ? edgeInt(0, 0x0303) : rng_.below(3) | rng_.below(3) << 8;
    begin("SvSetEdgeDetectionParameters(" + hex(handle) + ", " + std::to_string(tolerance) + ", "
          + std::to_string(edgeWidth) + ", " + std::to_string(contrastAndTexture) + ")");
    Expectation e{Family::Plain, world_.sessionCodes(handle)};
    if (holds(e.refusal, 0))
        e.refusal = 0;
    // Read before the call because a NaN tolerance is expected to leave the old value. The record
    // is read when no refusal is due, so not under a dead library.
    const float toleranceBefore = chosen != nullptr && e.refusal == 0 ? chosen->handle->edgeTolerance : 0;
    const Snapshot before = snapshot();
    const StepHazard hazard = chooseHazard(Family::Plain);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvSetEdgeDetectionParameters(static_cast<SvSession*>(const_cast<void*>(handle)), tolerance, edgeWidth,
                                            contrastAndTexture);
    });
    if (!judge(answer, e, events, hazard))
        return;
    if (chosen != nullptr)
        settleDeath(answer, chosen->library);
    if (answer != SvResult::Ok) {
        if (answer != SvResult::Failure)
            expectUnchanged(before, "a refused SvSetEdgeDetectionParameters");
        return;
    }
    const SvSession& r = *chosen->handle;
    if (chosen->parent != nullptr && !chosen->separate)
        return;   // a sharing sub-session publishes its parent's values
    // Out-of-range widths are pulled to the nearest limit: -2 must give 1 and 40 must give 32.
    if (r.edgeWidth != std::clamp(edgeWidth, 1, 32))
        return fail("edge width " + std::to_string(r.edgeWidth));
    const float expected = std::isnan(tolerance) ? toleranceBefore : std::clamp(tolerance, 0.0f, 1.0f);
    // Allows 0.02 of rounding in the stored value. Written as a negated comparison so that a NaN
    // in the record fails too.
    if (!(std::fabs(r.edgeTolerance - expected) <= 0.02f))
        fail("edge tolerance " + std::to_string(r.edgeTolerance) + ", expected " + std::to_string(expected));
}

// Runs an analysis, possibly cut short, and keeps the model's segmented flag in line with the
// outcome. Other steps take from that flag whether an analysis exists.
void SequenceRunner::stepAnalyse()
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen);
    begin("SvAnalyseImage(" + hex(handle) + ")");
    Expectation e{Family::Analyse};
    e.refusal = firstRefusal({world_.sessionCodes(handle)}, e.ambiguous);
    // A sub-session that shares its parent's analysis cannot make one, so even a good handle is
    // refused.
    if (e.refusal == 0 && chosen->parent != nullptr && !chosen->separate)
        e.refusal = code(SvResult::NoSegmentation);
    const Snapshot before = snapshot();
    StepHazard hazard = allowed(kAnalysisFailures) ? chooseHazard(Family::Analyse, kAnalysisPoints) : StepHazard{};
    // Only the callback tells where an allocation failed; a stop needs it too.
    const bool withCallback = hazard.kind != StepHazard::None || rng_.chance(0.8);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvAnalyseImage(static_cast<SvSession*>(const_cast<void*>(handle)), withCallback ? sequenceCallback() : nullptr);
    });
    ++summary_.analyses;
    // Memory running out while the outlines are collected (from 90 %) kills the library.
    if (events.allocationFailed && percentBeforeFailedAllocation() >= 90)
        e.normal |= code(SvResult::Failure);
    if (!judge(answer, e, events, hazard))
        return;
    if (chosen == nullptr)
        return;
    settleDeath(answer, chosen->library);
    // A fault at the frame's own point comes before the work: the last analysis stands.
    const bool beforeWork = events.faultFired && hazard.point == "SvAnalyseImage";
    // Success sets the flag; a cancel or an out-of-memory answer after work began clears it, even
    // if an earlier analysis had succeeded. Refusals and Failure leave it alone.
    if (answer == SvResult::Ok || ((answer == SvResult::Cancelled || answer == SvResult::OutOfMemory) && !beforeWork))
        chosen->segmented = answer == SvResult::Ok;
    summary_.cancels += answer == SvResult::Cancelled;
    summary_.outOfMemory += answer == SvResult::OutOfMemory;
    // A cancel may cost the analysis but not the status bytes or the undo history. The two answers
    // left out are not held to that.
    if (answer != SvResult::Ok && answer != SvResult::Failure && answer != SvResult::OutOfMemoryFatal)
        expectUnchanged(before, "a failed or refused analysis");
    if (answer == SvResult::Ok && chosen->handle->segmented != 1)
        fail("segmented is not 1 after an analysis");
}

// Opening a group must add one undo entry, up to 200, and empty the redo history.
void SequenceRunner::stepBeginUndoStep()
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen);
    begin("SvBeginUndoStep(" + hex(handle) + ")");
    Expectation e{Family::Plain};
    e.refusal = firstRefusal({world_.sessionCodes(handle)}, e.ambiguous);
    const Snapshot before = snapshot();
    const StepHazard hazard = chooseHazard(Family::Plain);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvBeginUndoStep(static_cast<SvSession*>(const_cast<void*>(handle))); });
    if (!judge(answer, e, events, hazard) || chosen == nullptr)
        return;
    settleDeath(answer, chosen->library);
    if (answer != SvResult::Ok) {
        if (answer != SvResult::Failure)
            expectUnchanged(before, "a refused SvBeginUndoStep");
        return;
    }
    const auto [undo, redo] = before.counts.at(handle);
    const Snapshot after = snapshot();
    // From 3/2 the counts must become 4/0; from 200/0 they stay 200/0, since the stack is full.
    if (after.counts.at(handle) != std::make_pair(std::min(undo + 1, 200u), 0u))
        fail("counts " + std::to_string(after.counts.at(handle).first) + "/" + std::to_string(after.counts.at(handle).second)
             + " after opening a group on " + std::to_string(undo) + "/" + std::to_string(redo));
}

// Works out the counts an undo or redo must leave and how far the images may change. Having
// nothing to take is a success that changes nothing, not a refusal.
void SequenceRunner::stepHistory(bool undo)
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen);
    begin(std::string(undo ? "SvUndo(" : "SvRedo(") + hex(handle) + ")");
    Expectation e{Family::History};
    e.refusal = firstRefusal({world_.sessionCodes(handle)}, e.ambiguous);
    const Snapshot before = snapshot();
    const StepHazard hazard = chooseHazard(Family::History);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        auto* s = static_cast<SvSession*>(const_cast<void*>(handle));
        return undo ? SvUndo(s) : SvRedo(s);
    });
    if (!judge(answer, e, events, hazard) || chosen == nullptr)
        return;
    settleDeath(answer, chosen->library);
    if (answer != SvResult::Ok) {
        if (answer != SvResult::Failure && answer != SvResult::OutOfMemoryFatal)
            expectUnchanged(before, "a refused undo or redo");
        return;
    }
    auto [u, r] = before.counts.at(handle);
    // One entry moves from one stack to the other: undo takes 3/1 to 2/2, while 0/1 stays as it
    // is.
    if (undo && u > 0)
        --u, ++r;
    else if (!undo && r > 0)
        ++u, --r;
    const Snapshot after = snapshot();
    if (after.counts.at(handle) != std::make_pair(u, r))
        fail("counts " + std::to_string(after.counts.at(handle).first) + "/" + std::to_string(after.counts.at(handle).second)
             + ", expected " + std::to_string(u) + "/" + std::to_string(r));
    // Equal counts mean that nothing was taken, so the images must match too. Otherwise changes
    // are confined to this library's images and the session's box.
    if (before.counts.at(handle) == std::make_pair(u, r))
        expectUnchanged(before, "an undo or redo with nothing to take");
    else
        expectImagesOnlyIn(before, chosen->library, Box{chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height});
}

// Undo then redo: the status comes back byte for byte.
void SequenceRunner::stepUndoRoundTrip()
{
    SessionModel* chosen = someSession();
    if (chosen == nullptr || world_.library(chosen->library)->dead)
        return stepBeginUndoStep();
    begin("SvUndo + SvRedo(" + hex(chosen->handle) + ")");
    const Snapshot before = snapshot();
    // Without an undo entry the pair is no round trip: from 0/2 the undo would do nothing and the
    // redo would then take an entry, ending at 1/1.
    if (before.counts.at(chosen->handle).first == 0)
        return;
    // Called directly and not through callWith, so this step arms no hazard and both calls must
    // answer 0.
    const int undone = SvUndo(chosen->handle);
    const int redone = SvRedo(chosen->handle);
    if (undone != 0 || redone != 0)
        return fail("answered " + std::to_string(undone) + ", " + std::to_string(redone));
    expectUnchanged(before, "undo and redo");
}

void SequenceRunner::stepFillUndoStack()
{
    SessionModel* chosen = someSession();
    if (chosen == nullptr || world_.library(chosen->library)->dead)
        return stepBeginUndoStep();
    begin("SvBeginUndoStep x 201 (" + hex(chosen->handle) + ")");
    // One more than the limit of 200, so the stack overflows whatever its depth was before; every
    // call must still succeed.
    for (int k = 0; k < 201; ++k)
        if (const int answer = SvBeginUndoStep(chosen->handle); answer != 0)
            return fail("answered " + std::to_string(answer));
    // Starting from 0 makes an undo count that was not written fail the check for 200.
    unsigned undo = 0, redo = 0;
    SvNumAvailableUndo(chosen->handle, &undo);
    SvNumAvailableRedo(chosen->handle, &redo);
    if (undo != 200 || redo != 0)
        fail("counts " + std::to_string(undo) + "/" + std::to_string(redo) + " on a full stack");
}

void SequenceRunner::stepCountQuery()
{
    SessionModel* chosen = nullptr;
    const void* handle = sessionHandle(&chosen);
    const bool nullCount = allowed(kEdgeRecords) && rng_.chance(0.2);
    const bool undo = rng_.chance(0.5);
    begin(std::string(undo ? "SvNumAvailableUndo(" : "SvNumAvailableRedo(") + hex(handle) + (nullCount ? ", null)" : ", &count)"));
    Expectation e{Family::Plain};
    // The handle's codes stand before the null pointer's, which calls for NotDone.
    e.refusal = firstRefusal({world_.sessionCodes(handle), nullCount ? code(SvResult::NotDone) : code(0)}, e.ambiguous);
    // A marker no real count can equal, as the stack holds at most 200 entries.
    unsigned count = 12345;
    StepEvents events;
    const int answer = callWith(StepHazard{}, events, [&] {
        auto* s = static_cast<SvSession*>(const_cast<void*>(handle));
        unsigned* out = nullCount ? nullptr : &count;
        return undo ? SvNumAvailableUndo(s, out) : SvNumAvailableRedo(s, out);
    });
    if (!judge(answer, e, events, StepHazard{}))
        return;
    // What fails is a non-zero answer that still wrote the count. A zero answer passes whether the
    // marker was replaced or not.
    if ((answer != 0) != (count == 12345) && !(answer == 0 && count == 12345))
        fail("count written with answer " + std::to_string(answer));
}

void SequenceRunner::stepSetApplicationCallback()
{
    // The choice outlasts this step: the callback stays set, or cleared, for later calls until the
    // step runs again.
    const bool none = rng_.chance(0.3);
    begin(none ? "SvSetApplicationProgressCallback(null)" : "SvSetApplicationProgressCallback(callback)");
    SvSetApplicationProgressCallback(none ? nullptr : sequenceCallback());
}

} // namespace facadeseq
