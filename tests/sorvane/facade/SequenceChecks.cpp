// The shared parts of the steps: handle and value choices, the judgement of an answer,
// snapshots and the invariants checked after every step.
#include "SequenceRunner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

namespace facadeseq {
namespace {

// Addresses that are no engine object: a client's copy of a record, a word of the stack's
// neighbourhood. Static, so the engine can never have made an object there.
SvSession gCopiedSession{};
SvImage gCopiedImage{};
// Handed out at offsets 0, 8, 16, 24 and 32, all inside the 64 bytes, so the different bad handles
// have different addresses.
unsigned char gJunk[64];

// The answers a family gives when the work fails in the given way.
Codes failureCodes(Family family, sorvane::FaultKind kind)
{
    using K = sorvane::FaultKind;
    // Each result is a set of answers, joined with |. An analysis that runs out of memory may give
    // either 3 or 8, the other integer cases have one answer each. Create and NewImage return
    // pointers, so their sets use the made-up answers that createAnswer() derives from a null.
    switch (family) {
    case Family::Edit:
    case Family::Generate:
        return kind == K::Cancel ? code(2) : kind == K::OutOfMemory ? code(3) : code(4);
    case Family::Analyse:
        return kind == K::Cancel ? code(2) : kind == K::OutOfMemory ? code(3) | code(8) : code(4);
    case Family::History: return kind == K::OutOfMemory ? code(8) : code(4);
    case Family::Plain:
    case Family::Scale: return code(4);
    case Family::Create: return kind == K::Cancel ? code(kNullAlive) : code(kNullDead);
    case Family::NewImage: return code(kNullAlive);
    }
    return 0;
}

// The extra answers a stop request at a progress report allows.
Codes stopCodes(Family family)
{
    switch (family) {
    case Family::Edit:
    case Family::Generate:
    case Family::Analyse: return code(2);
    case Family::Create: return code(kNullAlive);
    // The remaining families gain no answer from a stop, so a stop during them must leave their
    // normal answer in place.
    default: return 0;
    }
}

const char* kindName(sorvane::FaultKind k)
{
    return k == sorvane::FaultKind::Cancel ? "cancel" : k == sorvane::FaultKind::OutOfMemory ? "bad_alloc" : "other";
}

// Joins what was planned with what happened, since a planned stop, fault or failed allocation may
// lie beyond the point where the call ended. A failure message then shows whether the hazard
// played a part.
std::string describeHazard(const StepHazard& h, const StepEvents& e)
{
    switch (h.kind) {
    case StepHazard::None: return "no hazard";
    case StepHazard::Stop:
        return "stop at report " + std::to_string(h.stopAtReport) + (e.stopAnswered ? " (answered)" : " (not reached)");
    case StepHazard::Fault:
        return std::string("fault ") + kindName(h.fault) + " at " + h.point + " skip " + std::to_string(h.skip)
               + (e.faultFired ? " (fired)" : " (not reached)");
    case StepHazard::Allocation:
        return "allocation " + std::to_string(h.nth) + " fails" + (e.allocationFailed ? " (failed)" : " (not reached)")
               + " of " + std::to_string(e.allocations);
    }
    return "";
}

bool finite(float v) { return std::isfinite(v); }

} // namespace

// Finds out whether the engine has given up on a library. Asking a session for its undo count
// changes nothing, so that way comes first. Without a session a 1 by 1 image is requested, and a
// null counts as dead.
bool probeLibraryDead(World& world, LibraryModel& library)
{
    for (const SessionModel& s : world.sessions)
        if (s.library == library.handle) {
            unsigned count = 0;
            return SvNumAvailableUndo(s.handle, &count) == SvResult::LibraryDead;
        }
    SvImage* probe = SvNewStatusImage(library.handle, 1, 1, 1, 0, nullptr);
    if (probe == nullptr)
        return true;
    // The probe made a real image, so it joins the model and later steps may use it like the
    // others.
    world.images.push_back({probe, library.handle, 1, 1});
    return false;
}

LibraryModel* SequenceRunner::liveLibrary()
{
    std::vector<LibraryModel*> live;
    for (LibraryModel& l : world_.libraries)
        if (!l.dead)
            live.push_back(&l);
    // The empty pool is answered before the draw, so below() is not asked to choose from nothing.
    // Callers have to handle the null.
    return live.empty() ? nullptr : live[std::size_t(rng_.below(int(live.size())))];
}

SessionModel* SequenceRunner::someSession(bool subSessionsOnly)
{
    std::vector<SessionModel*> pool;
    for (SessionModel& s : world_.sessions)
        if (!subSessionsOnly || s.parent != nullptr)
            pool.push_back(&s);
    return pool.empty() ? nullptr : pool[std::size_t(rng_.below(int(pool.size())))];
}

const void* SequenceRunner::endedHandle(const void* otherwise)
{
    // These addresses once belonged to engine objects. Until something has ended, the caller's
    // substitute is used.
    return world_.ended.empty() ? otherwise : world_.ended[std::size_t(rng_.below(int(world_.ended.size())))];
}

const void* SequenceRunner::anySession(const void* otherwise)
{
    const SessionModel* s = someSession();
    return s != nullptr ? s->handle : otherwise;
}

const void* SequenceRunner::libraryHandle()
{
    // Dead libraries are in this draw too, unlike in liveLibrary(). With kBadHandles on, one call
    // in five goes on to the switch, which splits evenly between null, an ended handle, a session
    // passed as a library, and junk.
    if (!world_.libraries.empty() && (!allowed(kBadHandles) || rng_.chance(0.8)))
        return world_.libraries[std::size_t(rng_.below(int(world_.libraries.size())))].handle;
    switch (rng_.below(4)) {
    case 0: return nullptr;
    case 1: return endedHandle(gJunk);
    case 2: return anySession(gJunk);
    default: return gJunk + 8;
    }
}

// An ended handle may be the address of a new object by now: the model decides what it is.
const void* SequenceRunner::sessionHandle(SessionModel** chosen, bool preferSub)
{
    const void* handle = pickSessionHandle(preferSub);
    *chosen = world_.session(handle);
    return handle;
}

const void* SequenceRunner::imageHandle(const SessionModel* forSession, ImageModel** chosen)
{
    const void* handle = pickImageHandle(forSession);
    *chosen = world_.image(handle);
    return handle;
}

const void* SequenceRunner::pickSessionHandle(bool preferSub)
{
    if (!world_.sessions.empty() && (!allowed(kBadHandles) || rng_.chance(0.85))) {
        // The preference is a chance of 0.8, not a promise: the other draws, and worlds without a
        // sub-session, fall back to any session. The outer test has made sure that there is one.
        SessionModel* s = preferSub && rng_.chance(0.8) ? someSession(true) : nullptr;
        return (s != nullptr ? s : someSession())->handle;
    }
    if (!allowed(kBadHandles))
        return nullptr;
    switch (rng_.below(5)) {
    case 0: return nullptr;
    case 1: return endedHandle(gJunk);
    case 2:
        // A live handle of the wrong kind: the engine must tell an image or a library from a
        // session.
        if (!world_.images.empty())
            return world_.images[0].handle;
        return world_.libraries.empty() ? nullptr : world_.libraries[0].handle;
    case 3:
        // The copy has the contents of a live record but another address, so a check that looked
        // at the fields alone would accept it.
        if (SessionModel* s = someSession())
            gCopiedSession = *s->handle;   // a client's copy of a live record
        return &gCopiedSession;
    default: return gJunk + 16;
    }
}

const void* SequenceRunner::pickImageHandle(const SessionModel* forSession)
{
    // fitting is the part of same whose images cover the session's whole box. A session at x 5
    // with width 20 needs an image at least 25 wide. Without a session every image counts as
    // foreign.
    std::vector<ImageModel*> same, fitting, foreign;
    for (ImageModel& i : world_.images) {
        if (forSession == nullptr || i.library != forSession->library) {
            foreign.push_back(&i);
            continue;
        }
        same.push_back(&i);
        if (i.width >= forSession->x + forSession->width && i.height >= forSession->y + forSession->height)
            fitting.push_back(&i);
    }
    auto from = [&](std::vector<ImageModel*>& pool) -> const void* {
        return pool[std::size_t(rng_.below(int(pool.size())))]->handle;
    };
    // One roll serves all the tests below. With no pool empty and everything allowed, 78 in 100 go
    // to fitting, 10 to same, 5 to foreign and 7 to bad handles. An empty pool passes its share
    // on: without a fitting image, same gets 88.
    const int roll = rng_.below(100);
    if (!fitting.empty() && roll < 78)
        return from(fitting);
    if (!same.empty() && roll < 88)
        return from(same);
    if (!foreign.empty() && (forSession == nullptr || allowed(kForeignImages)) && roll < 93)
        return from(foreign);
    // With bad handles switched off, the rolls left over return to the usable pools, and null
    // remains for the case where both are empty.
    if (!allowed(kBadHandles)) {
        if (!fitting.empty())
            return from(fitting);
        return same.empty() ? nullptr : from(same);
    }
    switch (rng_.below(5)) {
    case 0: return nullptr;
    case 1: return endedHandle(gJunk + 24);
    case 2: return anySession(gJunk + 24);
    case 3:
        if (!same.empty())
            gCopiedImage = *same[0]->handle;
        return &gCopiedImage;
    default: return gJunk + 32;
    }
}

// Chooses at most one hazard for a step, so that judge() can tie an unusual answer to one cause.
StepHazard SequenceRunner::chooseHazard(Family family, const std::vector<const char*>& kernelPoints)
{
    StepHazard h;
    // Rolls 0 to 11 stop, 12 to 19 inject a fault, 20 to 29 fail an allocation and the other 70 do
    // nothing. A hazard that is switched off leaves its rolls to the next test: without kCancels,
    // faults take 0 to 19.
    const int roll = rng_.below(100);
    if (roll < 12 && allowed(kCancels)) {
        h.kind = StepHazard::Stop;
        h.stopAtReport = rng_.chance(0.5) ? rng_.below(3) : rng_.below(40);
    } else if (roll < 20 && allowed(kInjectedFaults)) {
        h.kind = StepHazard::Fault;
        h.fault = sorvane::FaultKind(rng_.below(3));
        // The frame's point carries the function's name; kernels have their own.
        const bool own = kernelPoints.empty() || rng_.chance(0.4);
        // The name is cut from call_ at the bracket, so "SvUndo(x)" gives "SvUndo". call_ must
        // therefore describe the current step before this runs.
        h.point = own ? call_.substr(0, call_.find('(')) : kernelPoints[std::size_t(rng_.below(int(kernelPoints.size())))];
        // The function's own point fires at its first passage. A kernel's point may be passed
        // several times, so up to 3 passages are let through to hit the work midway.
        h.skip = own ? 0 : rng_.below(4);
    } else if (roll < 30 && allowed(kFailedAllocations)) {
        h.kind = StepHazard::Allocation;
        // Half of the draws stay among the first few allocations, which even short calls reach;
        // the others go deep into long ones.
        h.nth = rng_.chance(0.5) ? rng_.between(1, 12) : rng_.between(1, 400);
    }
    (void)family;
    return h;
}

float SequenceRunner::oddFloat(float lo, float hi)
{
    if (allowed(kOddFloats) && rng_.chance(0.15)) {
        // NaN fails every ordered comparison, and 1e30 and 3e9 do not fit an int, so they catch a
        // range test written the wrong way round or a cast made before the clamp. The last small
        // value is the least positive float.
        static const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -0.0f,
                                    std::numeric_limits<float>::denorm_min(), 3e9f};
        return rng_.oneOf(odd);
    }
    return rng_.uniform(lo, hi);
}

int SequenceRunner::edgeSize(int lo, int hi)
{
    // Never larger than the buffer behind it: a client that overstates a size is beyond help.
    if (allowed(kEdgeRecords) && rng_.chance(0.3))
        return rng_.oneOf({INT_MIN, -1, 0, -7});
    return rng_.between(lo, hi);
}

int SequenceRunner::edgeInt(int lo, int hi)
{
    if (allowed(kEdgeRecords) && rng_.chance(0.15)) {
        // The values next to the limits overflow once a small width is added or one is subtracted,
        // which the limits alone might not show. Unlike edgeSize(), this can return huge positive
        // numbers, so it must not supply the size of a real buffer.
        static const int edge[] = {INT_MIN, INT_MIN + 1, -1, 0, INT_MAX, INT_MAX - 2, 1 << 30};
        return rng_.oneOf(edge);
    }
    return rng_.between(lo, hi);
}

// A status record near `around`: mostly a block inside or across it, with bytes from the
// palette; sometimes empty, negative or at an extreme offset. malformed tells whether the header's
// checks refuse it (negative sizes, short rows, corners outside the int range).
SvStatusRecord SequenceRunner::chooseRecord(const Box& around, bool allowMask, std::vector<std::uint8_t>& bytes,
                                            bool& malformed, const std::uint8_t* palette, int paletteSize)
{
    SvStatusRecord r{};
    const int w = around.x1 - around.x0, h = around.y1 - around.y0;
    // The corner may lie up to 3 before the box, and the size goes up to half the box plus 2. For
    // a box 10 wide that means an offset of -3 to 9 and a width of 1 to 7, so many records cross
    // an edge.
    r.x = around.x0 + rng_.between(-3, w - 1);
    r.y = around.y0 + rng_.between(-3, h - 1);
    r.width = rng_.between(1, std::max(1, w / 2 + 2));
    r.height = rng_.between(1, std::max(1, h / 2 + 2));
    if (allowed(kEdgeRecords) && rng_.chance(0.1))
        (rng_.chance(0.5) ? r.width : r.height) = edgeSize(-2, 0);
    if (allowed(kExtremeOffsets) && rng_.chance(0.1)) {
        static const int offsets[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 2, 1 << 30, -(1 << 30)};
        switch (rng_.below(4)) {
        case 0: r.x = rng_.oneOf(offsets); break;
        case 1: r.y = rng_.oneOf(offsets); break;
        case 2: r.x = INT_MAX - rng_.below(3); r.width = rng_.between(1, 4); break;
        default: r.y = INT_MIN; r.height = 1; break;
        }
    }
    const bool withData = allowMask && rng_.chance(0.75);
    // Every corner lies within ±2^30, so that no box arithmetic of the engine overflows.
    const std::int64_t right = std::int64_t(r.x) + r.width - 1, bottom = std::int64_t(r.y) + r.height - 1;
    const auto outside = [](std::int64_t v) { return v < -(std::int64_t(1) << 30) || v > (std::int64_t(1) << 30); };
    // The sums are 64-bit because x may be INT_MAX here. The limit itself is accepted: x = 2^30
    // with width 1 has its right column at 2^30 and passes, width 2 reaches 2^30 + 1 and is
    // malformed.
    malformed = r.width < 0 || r.height < 0 || outside(r.x) || outside(r.y) || outside(right) || outside(bottom);
    if (withData) {
        // Clamped so that a negative size cannot become a huge allocation and a large one stays at
        // 64 by 64. The record keeps its own width and height.
        const int cw = std::clamp(r.width, 0, 64), ch = std::clamp(r.height, 0, 64);
        r.rowBytes = cw + rng_.below(3);
        if (allowed(kEdgeRecords) && rng_.chance(0.05)) {
            // One byte too short for the clamped width. With a width of 5 the rows have 4 bytes
            // and the record is malformed.
            r.rowBytes = cw - 1;
            malformed = malformed || r.rowBytes < r.width;
        }
        if (r.width > 64 || r.height > 64)
            malformed = true;   // never built: the engine must refuse it before reading
        // At least one byte is allocated, so data is not null even for an empty record. A width of
        // 5 with 2 spare bytes and a height of 3 takes 7 * 3 = 21 bytes. The spare bytes get
        // palette values as well.
        bytes.assign(std::size_t(std::max(r.rowBytes, 1)) * std::max(ch, 1), 0);
        // Half the blocks are one byte throughout, as a client's brush paints them.
        const bool uniform = rng_.chance(0.5);
        const std::uint8_t one = palette[rng_.below(paletteSize)];
        for (std::uint8_t& b : bytes)
            b = uniform ? one : palette[rng_.below(paletteSize)];
        // The record borrows the caller's vector, which must outlive it and keep its size while
        // the record is in use. Without data, rowBytes stays 0 and the pointer null.
        r.data = bytes.data();
    }
    return r;
}

// Takes the checks in the order in which the engine makes them, each as the set of answers it may
// give, with 0 for passing. The first one that cannot pass ends the search. A check that may pass
// or refuse makes the result ambiguous: {0 or 5}, {6} gives 5 and 6, ambiguous, while {0}, {6}
// gives 6 alone.
Codes SequenceRunner::firstRefusal(std::initializer_list<Codes> checks, bool& ambiguous) const
{
    Codes refused = 0;
    ambiguous = false;
    for (Codes c : checks) {
        refused |= c & ~code(0);
        if (!holds(c, 0))
            return refused;
        if (refused != 0)
            ambiguous = true;
    }
    return refused;
}

bool SequenceRunner::judge(int answer, const Expectation& e, const StepEvents& ev, const StepHazard& h)
{
    Codes allowedAnswers;
    // A certain refusal leaves no room for the normal answers. A stop adds nothing here either.
    if (e.refusal != 0 && !e.ambiguous) {
        allowedAnswers = e.refusal;
        // A frame's fault point comes before the checks its work makes.
        if (ev.faultFired)
            allowedAnswers |= failureCodes(e.family, h.fault);
        // So may an allocation of the work, before a check it makes.
        if (ev.allocationFailed)
            allowedAnswers |= failureCodes(e.family, sorvane::FaultKind::OutOfMemory);
    } else {
        // A fired fault replaces the normal answers, because the call must report it. A failed
        // allocation only adds to them, since the work may get by without that memory, and so does
        // a stop, which may come too late to matter.
        allowedAnswers = e.normal;
        if (ev.faultFired)
            allowedAnswers = failureCodes(e.family, h.fault);
        if (ev.allocationFailed)
            allowedAnswers |= failureCodes(e.family, sorvane::FaultKind::OutOfMemory);
        if (ev.stopAnswered)
            allowedAnswers |= stopCodes(e.family);
        allowedAnswers |= e.refusal;
        // A handle that may or may not be registered: any answer but a failure.
        if (e.ambiguous)
            allowedAnswers |= (code(11) - 1) & ~code(SvResult::Failure) & ~code(SvResult::OutOfMemoryFatal);
    }
    // Written before the verdict and flushed by endl, so the log holds this step even if the next
    // one crashes.
    if (options_.log != nullptr)
        *options_.log << "  answered " << answer << ", " << describeHazard(h, ev) << std::endl;
    if (holds(allowedAnswers, answer))
        return true;
    fail("answered " + std::to_string(answer) + ", expected " + describeCodes(allowedAnswers) + " with "
         + describeHazard(h, ev));
    return false;
}

// Turns the pointer of a creating call into an answer that judge() can compare. A null alone does
// not say whether the library survived, so one that was alive before the call is probed. An
// unknown library, or one dead already, gives kNullAlive without a probe.
int SequenceRunner::createAnswer(const void* made, const void* library, bool wasAlive)
{
    if (made != nullptr)
        return kMade;
    LibraryModel* l = world_.library(library);
    if (l == nullptr || !wasAlive)
        return kNullAlive;
    return probeLibraryDead(world_, *l) ? kNullDead : kNullAlive;
}

// Brings the model in line with an answer that means the library is lost. It has to run before
// checkInvariants(), which would otherwise report the death as unexpected.
void SequenceRunner::settleDeath(int answer, const void* library)
{
    if (answer != SvResult::Failure && answer != SvResult::OutOfMemoryFatal && answer != kNullDead)
        return;
    // The test for dead counts each library once, however many later calls fail on it.
    if (LibraryModel* l = world_.library(library); l != nullptr && !l->dead) {
        l->dead = true;
        ++summary_.deaths;
    }
}

Snapshot SequenceRunner::snapshot()
{
    Snapshot s;
    for (const ImageModel& i : world_.images) {
        std::vector<std::uint8_t>& bytes = s.images[i.handle];
        const auto* data = static_cast<const std::uint8_t*>(i.handle->data);
        // Rows are copied without their padding, so pixel (x, y) is at y * width + x in the
        // snapshot whatever rowBytes is. The comparisons below rely on that.
        for (int y = 0; y < i.height; ++y)
            bytes.insert(bytes.end(), data + std::size_t(y) * i.handle->rowBytes,
                         data + std::size_t(y) * i.handle->rowBytes + i.width);
    }
    for (const SessionModel& m : world_.sessions) {
        // A dead library refuses the count calls, so its sessions get no entry and the comparison
        // passes over them. The lookup is not tested for null: a session's library must stay in
        // the model as long as the session does.
        if (world_.library(m.library)->dead)
            continue;
        unsigned undo = 0, redo = 0;
        SvNumAvailableUndo(m.handle, &undo);
        SvNumAvailableRedo(m.handle, &redo);
        s.counts[m.handle] = {undo, redo};
    }
    return s;
}

// Compares the world with an earlier snapshot after a step that should have had no effect. Handles
// that are gone by now are skipped, and the first difference ends the check, so one bad step gives
// one message.
void SequenceRunner::expectUnchanged(const Snapshot& before, const char* why, bool counts)
{
    const Snapshot after = snapshot();
    for (const auto& [handle, bytes] : before.images) {
        const auto it = after.images.find(handle);
        if (it != after.images.end() && it->second != bytes) {
            const ImageModel* i = world_.image(handle);
            std::size_t k = 0;
            // Needs no bound because the two vectors differ and an image keeps its size, so a
            // mismatch comes before the end. With a width of 10, k = 23 is reported as (3, 2).
            while (it->second[k] == bytes[k])
                ++k;
            fail(std::string(why) + " changed status byte (" + std::to_string(k % std::size_t(i->width)) + ", "
                 + std::to_string(k / std::size_t(i->width)) + ") of image " + hex(handle) + " from "
                 + std::to_string(bytes[k]) + " to " + std::to_string(it->second[k]));
            return;
        }
    }
    for (const auto& [handle, pair] : before.counts) {
        const auto it = after.counts.find(handle);
        // counts switches off this half alone; the image bytes are compared either way.
        if (counts && it != after.counts.end() && it->second != pair) {
            fail(std::string(why) + " changed the undo/redo counts of session " + hex(handle) + " from "
                 + std::to_string(pair.first) + "/" + std::to_string(pair.second) + " to "
                 + std::to_string(it->second.first) + "/" + std::to_string(it->second.second));
            return;
        }
    }
}

// For steps that may edit: a byte may differ only if its image belongs to the given library and
// its pixel lies in the box. Images of other libraries must match entirely.
void SequenceRunner::expectImagesOnlyIn(const Snapshot& before, const void* library, const Box& box)
{
    const Snapshot after = snapshot();
    for (const auto& [handle, bytes] : before.images) {
        const ImageModel* i = world_.image(handle);
        const auto it = after.images.find(handle);
        if (i == nullptr || it == after.images.end())
            continue;
        for (int y = 0; y < i->height; ++y)
            for (int x = 0; x < i->width; ++x) {
                const std::size_t k = std::size_t(y) * i->width + x;
                if (it->second[k] != bytes[k] && (i->library != library || !box.contains(x, y))) {
                    fail("changed status byte (" + std::to_string(x) + ", " + std::to_string(y) + ") of image "
                         + hex(handle) + " outside the session's box, from " + std::to_string(bytes[k]) + " to "
                         + std::to_string(it->second[k]));
                    return;
                }
            }
    }
}

// Checks the record that a client can read directly. The sizes and pointers are tested before the
// arrays behind them are walked, and the first bad field ends the check.
void SequenceRunner::checkSessionRecord(const SessionModel& m)
{
    const SvSession& r = *m.handle;
    auto bad = [&](const std::string& what) { fail("session " + hex(m.handle) + " record: " + what); };
    if (r.x != m.x || r.y != m.y || r.width != m.width || r.height != m.height)
        return bad("placement changed");
    // A sub-session that shares its parent's analysis has these fields checked only when
    // kSharedRecords is on.
    const bool parameters = m.parent == nullptr || m.separate || allowed(kSharedRecords);
    if (parameters && (r.edgeWidth < 1 || r.edgeWidth > 32))
        return bad("edge width " + std::to_string(r.edgeWidth));
    if (parameters && (!finite(r.edgeTolerance) || r.edgeTolerance < 0 || r.edgeTolerance > 1))
        return bad("edge tolerance " + std::to_string(r.edgeTolerance));
    // Two values are packed into one number, a byte each, and both go from 0 to 2. 0x0102 passes,
    // 0x0300 fails on its second byte, and anything above the low 16 bits fails too.
    if ((r.contrastAndTexture & 0xFF) > 2 || ((r.contrastAndTexture >> 8) & 0xFF) > 2 || (r.contrastAndTexture >> 16) != 0)
        return bad("contrast and texture " + std::to_string(r.contrastAndTexture));
    if (parameters && (r.variables == nullptr || r.variableCount <= 0))
        return bad("no variables");
    // The range test is negated as a whole so that NaN fails it; "fraction < 0 || fraction > 1"
    // would let NaN through.
    for (int k = 0; k < r.variableCount; ++k)
        if (r.variables[k].name == nullptr || !(r.variables[k].fraction >= 0 && r.variables[k].fraction <= 1))
            return bad("variable " + std::to_string(k));
    // An empty rectangle may have any position. One with area must lie in the session's box: for x
    // 5 and width 20, a dirty rectangle from 18 may be 7 wide but not 8.
    if (r.dirtyWidth < 0 || r.dirtyHeight < 0
        || (r.dirtyWidth > 0 && r.dirtyHeight > 0
            && (r.dirtyX < m.x || r.dirtyY < m.y || r.dirtyX + r.dirtyWidth > m.x + m.width
                || r.dirtyY + r.dirtyHeight > m.y + m.height)))
        return bad("dirty rectangle " + std::to_string(r.dirtyX) + "," + std::to_string(r.dirtyY) + " "
                   + std::to_string(r.dirtyWidth) + "x" + std::to_string(r.dirtyHeight));
    if (r.segmented != 0 && r.segmented != 1)
        return bad("segmented " + std::to_string(r.segmented));
    // Only a session with an analysis of its own is compared with the model's flag; a sharing
    // sub-session depends on its parent.
    if ((m.parent == nullptr || m.separate) && (r.segmented == 1) != m.segmented)
        return bad("segmented " + std::to_string(r.segmented) + " after the last analysis' answer");
    if (r.outlineCount < 0 || (r.outlineCount > 0 && r.outlines == nullptr))
        return bad("outline count " + std::to_string(r.outlineCount));
    for (int k = 0; k < r.outlineCount; ++k) {
        const SvOutline& o = r.outlines[k];
        if (o.n < 0 || (o.n > 0 && o.points == nullptr))
            return bad("outline " + std::to_string(k));
        // Each point takes two floats, so n points are 2 * n values.
        for (int j = 0; j < 2 * o.n; ++j)
            if (!finite(o.points[j]))
                return bad("outline point not finite");
    }
}

void SequenceRunner::checkInvariants()
{
    // The scenes are generated again instead of being kept as copies. The numbers 7, 8 and 9 must
    // match those the world was built with, or each step would report changed pixels.
    for (const ClientPixels* p : {&world_.scene, &world_.largeScene, &world_.deepScene})
        if (p->bytes != makeScene(p->width, p->height, p->channelBytes, p == &world_.scene ? 7 : p == &world_.largeScene ? 8 : 9).bytes)
            return fail("the client's pixels changed");
    for (LibraryModel& l : world_.libraries) {
        for (const SessionModel& s : world_.sessions) {
            if (s.library != l.handle)
                continue;
            unsigned count = 0;
            const int answer = SvNumAvailableUndo(s.handle, &count);
            // Works in both directions: a live library that answers LibraryDead fails, and so does
            // a dead one that still answers Ok. A library without sessions is not asked.
            if (answer != (l.dead ? SvResult::LibraryDead : SvResult::Ok))
                return fail("library " + hex(l.handle) + (l.dead ? " should be dead" : " died") + ": count answered "
                            + std::to_string(answer));
            if (!l.dead) {
                checkSessionRecord(s);
                if (count > 200)
                    return fail("undo count " + std::to_string(count));
            }
        }
    }
    for (const ImageModel& i : world_.images) {
        // Images of dead libraries are checked too, as their bytes stay readable. The two top bits
        // must be clear between calls, so the largest byte that passes is 63.
        const auto* data = static_cast<const std::uint8_t*>(i.handle->data);
        for (int y = 0; y < i.height; ++y)
            for (int x = 0; x < i.width; ++x)
                if ((data[std::size_t(y) * i.handle->rowBytes + x] & 0xC0) != 0)
                    return fail("work bits in status byte (" + std::to_string(x) + ", " + std::to_string(y)
                                + ") of image " + hex(i.handle));
    }
}

} // namespace facadeseq
