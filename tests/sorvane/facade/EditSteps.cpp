// Steps over the status operations: set status, pull and push, select, auto complex,
// despeckle and auto fill.
#include "SequenceRunner.h"

#include <algorithm>
#include <climits>

namespace facadeseq {
namespace {

// The data pointer is shown as "bytes" or "null" and the bytes themselves are left out, so a
// logged record gives the geometry but not its mask.
std::string recordText(const SvStatusRecord& r)
{
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", "
           + std::to_string(r.height) + ", " + std::to_string(r.rowBytes) + (r.data ? ", bytes}" : ", null}");
}

// Point names that set status, pull and push hand to editHazard, which passes them on to
// chooseHazard; the other steps here leave that argument to its default.
const std::vector<const char*> kStatusPoints = {"applySetStatus.apply"};

// Status bytes a client writes: the classes, the flags and some mixtures.
const std::uint8_t kPlainBytes[] = {0, 0, 1, 2, 4, 8, 16, 32, 2, 4, 3, 6, 34, 18};
// With the work bits as well.
const std::uint8_t kWorkBitBytes[] = {0, 1, 2, 4, 8, 0x41, 0x82, 0xC4, 0x48, 2};

} // namespace

// Draws the two handles of an edit and starts its prediction. The session comes first because the
// choice of image depends on the session's model. Either handle may lack a model, so the steps
// read a model only after passes() or a null test.
EditCall SequenceRunner::chooseEdit(bool preferSub)
{
    EditCall c;
    c.session = sessionHandle(&c.sessionModel, preferSub);
    c.image = imageHandle(c.sessionModel, &c.imageModel);
    if (!allowed(kForeignImages) && c.imageModel != nullptr && c.sessionModel != nullptr
        && c.imageModel->library != c.sessionModel->library) {
        c.image = nullptr;   // an ended handle that is now another library's image
        c.imageModel = nullptr;
    }
    // The image's codes stand before the session's: when both handles are bad, the image's refusal
    // is the expected answer.
    c.expected.refusal = firstRefusal({world_.imageCodes(c.image), world_.sessionCodes(c.session)}, c.expected.ambiguous);
    if (c.passes() && c.imageModel->library != c.sessionModel->library)
        c.expected.refusal = code(SvResult::BadImage);   // an image of another library
    return c;
}

// The first refusal stays: once one is set, later calls change nothing, so a step must list its
// refusals in the order in which the facade makes its checks. The condition is evaluated before
// the call, so a caller that reads a model has to write c.passes() && in front of it.
void SequenceRunner::refuseIf(EditCall& c, bool refused, int answer)
{
    if (c.passes() && refused)
        c.expected.refusal = code(answer);
}

// Draws a hazard, then drops it for a call expected to pass if the session has something to redo
// or 200 or more undo steps, unless kFailuresWithRedo is allowed. With 199 undo steps and no redo
// the hazard stays; with one redo step it becomes an empty StepHazard. A call expected to be
// refused keeps its hazard.
StepHazard SequenceRunner::editHazard(const EditCall& c, Family family, const std::vector<const char*>& kernelPoints)
{
    StepHazard hazard = chooseHazard(family, kernelPoints);
    if (allowed(kFailuresWithRedo) || !c.passes())
        return hazard;
    // Both start at 0 and the return codes are ignored, so a query that writes nothing leaves the
    // hazard in place.
    unsigned undo = 0, redo = 0;
    SvNumAvailableUndo(c.sessionArg(), &undo);
    SvNumAvailableRedo(c.sessionArg(), &redo);
    return redo > 0 || undo >= 200 ? StepHazard{} : hazard;
}

// The checks common to all edits, after the call. True means that the answer was Ok, both handles
// have models and no failure is recorded; then a step may go on to compare bytes of its own.
bool SequenceRunner::settleEdit(const EditCall& c, int answer, const StepHazard& hazard, const StepEvents& events,
                                const Snapshot& before)
{
    if (!judge(answer, c.expected, events, hazard))
        return false;
    // Must come before the early returns below, so that the model of the library is brought up to
    // date for the fatal answers too.
    if (c.sessionModel != nullptr)
        settleDeath(answer, c.sessionModel->library);
    summary_.cancels += answer == SvResult::Cancelled;
    summary_.outOfMemory += answer == SvResult::OutOfMemory;
    // After these two answers no bytes are compared, neither for being unchanged nor for staying
    // within bounds.
    if (answer == SvResult::Failure || answer == SvResult::OutOfMemoryFatal)
        return false;
    // Any other answer but Ok, whether a refusal, a cancel or a recoverable lack of memory, must
    // leave everything as the snapshot has it.
    if (answer != SvResult::Ok) {
        expectUnchanged(before, ("answer " + std::to_string(answer)).c_str());
        return false;
    }
    if (c.sessionModel == nullptr || c.imageModel == nullptr)
        return false;   // a retired handle passed
    // The session's library and box are the bounds for what a successful edit may have touched.
    expectImagesOnlyIn(before, c.sessionModel->library, boxOf(*c.sessionModel));
    return !summary_.failure;
}

// The one edit whose result is predicted byte by byte. Refusals are worked out before the call,
// the snapshot is taken before it, and the byte comparison runs after settleEdit has accepted the
// answer.
void SequenceRunner::stepSetStatus()
{
    EditCall c = chooseEdit(false);
    // Without a session model there is no box to place the record around, so a fixed 32 × 24 one
    // stands in; the call is then judged by its handles.
    const Box around = c.sessionModel != nullptr ? boxOf(*c.sessionModel) : Box{0, 0, 32, 24};
    std::vector<std::uint8_t> bytes;
    bool malformed = false;
    const bool workBits = allowed(kWorkBits) && rng_.chance(0.3);
    SvStatusRecord block = chooseRecord(around, true, bytes, malformed, workBits ? kWorkBitBytes : kPlainBytes,
                                        workBits ? int(sizeof kWorkBitBytes) : int(sizeof kPlainBytes));
    const bool nullBlock = allowed(kEdgeRecords) && rng_.chance(0.03);
    begin("SvSetStatus(" + hex(c.image) + ", " + hex(c.session) + ", " + (nullBlock ? "null" : recordText(block)) + ")");
    // A null or malformed block and an image of the wrong size share one code, so their order does
    // not matter here; it matters that the handle refusals were set earlier.
    refuseIf(c, nullBlock || malformed, SvResult::NotDone);
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    // A copy to compare with afterwards, since the operation may read the client's block but not
    // write it.
    const std::vector<std::uint8_t> kept = bytes;
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit, kStatusPoints);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvSetStatus(c.imageArg(), c.sessionArg(), nullBlock ? nullptr : &block); });
    if (bytes != kept)
        return fail("the client's block changed");
    // For a sub-session the general checks are all that is done; the prediction below holds for a
    // session without a parent.
    if (!settleEdit(c, answer, hazard, events, before) || c.sessionModel->parent != nullptr)
        return;
    // A session writes the client's image directly: every byte is known.
    const ImageModel& image = *c.imageModel;
    // The snapshot's rows are packed at image.width bytes, while the live image steps by its
    // rowBytes, hence the two different index formulas below.
    const std::vector<std::uint8_t>& old = before.images.at(image.handle);
    const auto* now = static_cast<const std::uint8_t*>(image.handle->data);
    // Half-open on the right and bottom. The sums are made in 64 bits because an edge record may
    // have x + width beyond the int range. A block at x 28 of width 10 in a box ending at 32 gives
    // columns 28 to 31, a dirty width of 4.
    const Box overlap{std::max(block.x, around.x0), std::max(block.y, around.y0),
                      int(std::min<std::int64_t>(std::int64_t(block.x) + block.width, around.x1)),
                      int(std::min<std::int64_t>(std::int64_t(block.y) + block.height, around.y1))};
    // Runs over the whole image, not just the overlap, so a byte written outside the block is
    // caught as well.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t was = old[std::size_t(y) * image.width + x];
            std::uint8_t expected = was;
            if (block.data != nullptr && overlap.contains(x, y)) {
                // Offsets count from the block's own corner: with block.x at -3, image column 0
                // takes block column 3. The mask drops the two work bits, so 0xC4 is written as 4.
                // A block byte that is 0 after masking leaves the pixel alone, and a pixel that
                // was 0 stays 0 whatever the block holds.
                const std::uint8_t b = bytes[std::size_t(y - block.y) * block.rowBytes + (x - block.x)] & 63;
                if (b != 0 && was != 0)
                    expected = b;
            }
            if (now[std::size_t(y) * image.handle->rowBytes + x] != expected)
                return fail("status byte (" + std::to_string(x) + ", " + std::to_string(y) + ") is "
                            + std::to_string(now[std::size_t(y) * image.handle->rowBytes + x]) + ", expected "
                            + std::to_string(expected) + " (was " + std::to_string(was) + ")");
        }
    // The rectangle is expected to be the full overlap even if no byte in it changed. With no data
    // or an empty overlap it is not checked.
    const SvSession& r = *c.sessionModel->handle;
    if (block.data != nullptr && overlap.x0 < overlap.x1 && overlap.y0 < overlap.y1
        && (r.dirtyX != overlap.x0 || r.dirtyY != overlap.y0 || r.dirtyWidth != overlap.x1 - overlap.x0
            || r.dirtyHeight != overlap.y1 - overlap.y0))
        fail("dirty rectangle " + std::to_string(r.dirtyX) + "," + std::to_string(r.dirtyY) + " " + std::to_string(r.dirtyWidth)
             + "x" + std::to_string(r.dirtyHeight) + " is not the overlap");
}

// Prefers a sub-session, as a session without a parent can show no more than the BadSession
// refusal.
void SequenceRunner::stepCopyWithParent(bool pull)
{
    EditCall c = chooseEdit(true);
    begin(std::string(pull ? "SvPullStatusFromParent(" : "SvPushStatusToParent(") + hex(c.image) + ", " + hex(c.session) + ")");
    refuseIf(c, c.passes() && c.sessionModel->parent == nullptr, SvResult::BadSession);
    // The image is measured against the parent, not the sub-session. The passes() test also guards
    // the lookup: a missing parent has already been turned into a refusal above.
    if (c.passes()) {
        const SessionModel& parent = *world_.session(c.sessionModel->parent);
        refuseIf(c, !fits(*c.imageModel, parent), SvResult::NotDone);
    }
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit, kStatusPoints);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return pull ? SvPullStatusFromParent(c.imageArg(), c.sessionArg()) : SvPushStatusToParent(c.imageArg(), c.sessionArg());
    });
    if (settleEdit(c, answer, hazard, events, before) && pull)
        expectUnchanged(before, "a pull", false);   // the sub-session's copy and stack change, the client's image not
}

// The selected bytes are not predicted; the step checks the answer, the bounds of the change and
// that the stroke is left as it was.
void SequenceRunner::stepSelect()
{
    EditCall c = chooseEdit(false);
    int mode = rng_.below(4);
    if (allowed(kOddModes) && rng_.chance(0.05))
        mode = rng_.oneOf({-1, 4, 99, INT_MIN});
    const Box around = c.sessionModel != nullptr ? boxOf(*c.sessionModel) : Box{0, 0, 32, 24};
    std::vector<std::uint8_t> bytes;
    bool malformed = false;
    static const std::uint8_t strokeBytes[] = {0, 1, 1, 1, 255};
    SvStatusRecord stroke = chooseRecord(around, true, bytes, malformed, strokeBytes, 5);
    const bool nullStroke = allowed(kEdgeRecords) && rng_.chance(0.03);
    int cls = rng_.oneOf({1, 2, 4, 8, 2, 4});
    int overwrite = rng_.oneOf({0, 1, 3, 7, 15, 1});
    if (allowed(kFlagSelects) && rng_.chance(0.25)) {
        // Flag edits, and class edits that may replace flags.
        static const int pairs[][2] = {{16, 0}, {32, 0}, {2, 32}, {1, 16}, {16, 16}, {4, 48}, {2, 33}, {32, 63}};
        const auto& pair = pairs[rng_.below(8)];
        cls = pair[0];
        overwrite = pair[1];
    }
    // No refusal is predicted for an odd class, so the call must still give an answer that judge
    // accepts. 0x102 has 2 in its low byte.
    if (allowed(kEdgeRecords) && rng_.chance(0.05))
        cls = rng_.oneOf({0, 0x102, 255, -1});
    const float strength = oddFloat(0.0f, 8.0f);
    begin("SvSelect(" + std::to_string(mode) + ", " + hex(c.image) + ", " + hex(c.session) + ", "
          + (nullStroke ? "null" : recordText(stroke)) + ", " + std::to_string(cls) + ", " + std::to_string(overwrite)
          + ", " + std::to_string(strength) + ")");
    // Modes 1 to 3 need an analysis and mode 0 does not. An unknown mode such as 99 is not
    // expected to ask for one either. This refusal comes before the stroke's: a null stroke in
    // mode 1 without an analysis answers NoSegmentation, not NotDone.
    const bool knownMode = mode >= 0 && mode <= 3;
    refuseIf(c, c.passes() && knownMode && mode != 0 && !world_.analysisAvailable(*c.sessionModel),
             SvResult::NoSegmentation);
    refuseIf(c, nullStroke || malformed, SvResult::NotDone);
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    const std::vector<std::uint8_t> kept = bytes;
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvSelect(mode, c.imageArg(), c.sessionArg(), nullStroke ? nullptr : &stroke, cls, overwrite, strength,
                        sequenceCallback());
    });
    if (bytes != kept)
        return fail("the client's stroke changed");
    // An unknown mode is answered with Ok, so the bounds check alone would let a change inside the
    // session's box pass.
    if (settleEdit(c, answer, hazard, events, before) && !knownMode)
        expectUnchanged(before, "a select of an unknown mode");
}

// The analysis is checked before the image's size, so a call wrong in both answers NoSegmentation.
// The width may be an odd float, for which no refusal is predicted.
void SequenceRunner::stepAutoComplex()
{
    EditCall c = chooseEdit(false);
    const float blendWidth = oddFloat(0.0f, 3.0f);
    begin("SvAutoComplex(" + hex(c.image) + ", " + hex(c.session) + ", " + std::to_string(blendWidth) + ")");
    refuseIf(c, c.passes() && !world_.analysisAvailable(*c.sessionModel), SvResult::NoSegmentation);
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvAutoComplex(c.imageArg(), c.sessionArg(), blendWidth, sequenceCallback());
    });
    settleEdit(c, answer, hazard, events, before);
}

void SequenceRunner::stepDespeckle()
{
    EditCall c = chooseEdit(false);
    // Mostly 0 to 5, with one draw in ten taking an end of the byte range.
    const auto strength = static_cast<std::uint8_t>(rng_.chance(0.1) ? rng_.oneOf({0, 255}) : rng_.below(6));
    begin("SvDespeckleSelection(" + hex(c.image) + ", " + hex(c.session) + ", " + std::to_string(strength) + ")");
    refuseIf(c, c.passes() && !world_.analysisAvailable(*c.sessionModel), SvResult::NoSegmentation);
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] { return SvDespeckleSelection(c.imageArg(), c.sessionArg(), strength); });
    settleEdit(c, answer, hazard, events, before);
}

void SequenceRunner::stepAutoFill()
{
    EditCall c = chooseEdit(false);
    int cls = rng_.oneOf({0, 2, 4, 2, 4});
    if (allowed(kEdgeRecords) && rng_.chance(0.08))
        cls = rng_.oneOf({1, 8, 0x102, -1});
    // x, y, width and height; corners may lie outside the session and the sides may reach past it,
    // so clipping is exercised without edge values too.
    std::int32_t rect[4] = {rng_.between(-4, 28), rng_.between(-4, 20), rng_.between(1, 20), rng_.between(1, 16)};
    if (allowed(kEdgeRecords) && rng_.chance(0.2))
        rect[rng_.below(4)] = edgeInt(-3, 0);
    const bool withRect = rng_.chance(0.3);
    const float width = oddFloat(0.0f, 3.0f);
    begin("SvAutoFill(" + hex(c.image) + ", " + hex(c.session) + ", "
          + (withRect ? "{" + std::to_string(rect[0]) + ", " + std::to_string(rect[1]) + ", " + std::to_string(rect[2])
                            + ", " + std::to_string(rect[3]) + "}"
                      : std::string("null"))
          + ", " + std::to_string(cls) + ", " + std::to_string(width) + ")");
    // The class is judged by its low byte: 0x102 counts as 2 and is accepted, while -1 becomes 255
    // and is refused like 1 and 8.
    const int low = cls & 0xFF;
    refuseIf(c, low != 0 && low != 2 && low != 4, SvResult::NotDone);
    refuseIf(c, c.passes() && withRect && c.sessionModel->parent != nullptr, SvResult::NotDone);
    if (c.passes() && withRect) {
        // Clips in 64 bits, as an edge value plus a side could overflow an int. A rectangle at x
        // -4 of width 3 gives x0 = 0 and x1 = -1, which is empty and so NotDone; one that overlaps
        // partly is accepted.
        const std::int64_t x0 = std::max<std::int64_t>(rect[0], 0), y0 = std::max<std::int64_t>(rect[1], 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(rect[0]) + rect[2], c.sessionModel->width);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(rect[1]) + rect[3], c.sessionModel->height);
        refuseIf(c, x0 >= x1 || y0 >= y1, SvResult::NotDone);
    }
    refuseIf(c, c.passes() && !fits(*c.imageModel, *c.sessionModel), SvResult::NotDone);
    // Added to the accepted answers, not set as the refusal, because the step does not work out
    // whether anything is painted.
    if (low == 0)
        c.expected.normal |= code(SvResult::NotDone);   // nothing painted to take the class from
    const Snapshot before = snapshot();
    const StepHazard hazard = editHazard(c, Family::Edit);
    StepEvents events;
    const int answer = callWith(hazard, events, [&] {
        return SvAutoFill(c.imageArg(), c.sessionArg(), withRect ? rect : nullptr, cls, width);
    });
    settleEdit(c, answer, hazard, events, before);
}

} // namespace facadeseq
