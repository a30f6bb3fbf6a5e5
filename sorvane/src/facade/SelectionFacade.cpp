/*
 * Four client calls that edit a status image through a session. Each checks the image and session,
 * then its own arguments, and passes the edit as a lambda to runStatusOperation together with its
 * row of exception outcomes, under which a cancellation or a failed allocation is rolled back and
 * leaves the library usable. A missing analysis refuses the calls whose kernels depend on it,
 * while SvAutoFill goes on with a blend width of 0.
 */
#include "classification/ClassificationState.h"
#include "facade/StatusOperationFrame.h"
#include "image/ArrayBoxes.h"
#include "selection/AutoComplex.h"
#include "selection/AutoFill.h"
#include "selection/Despeckle.h"
#include "selection/Select.h"
#include "session/StatusDomain.h"
#include "session/SvInImage.h"
#include "status/EditMasks.h"
#include "variables/VariableBase.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace sorvane {
namespace {

// The edits below publish the dirty rectangle after a roll-back too, and the progress
// object's end sends the final 100 %.
StatusFrame editFrame(Operation op, SvProgressCallback callback = nullptr)
{
    return {progressSettingsFor(op, callback), true, false};
}

// Whether the analysis the kernels read exists: the session's own, or for a sub-session
// that shares its parent's analysis, the parent's. A separate sub-session reads only its
// own, so a segmented parent does not stand in for it.
bool analysisAvailable(SvInSession& session) { return session.analysisSession().segmented != 0; }

// Higher bits are dropped, not refused: 0x104 becomes 4 and -1 becomes 255.
std::uint8_t lowByte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// The rectangle (x, y, width, height) cut to the session's image; empty when it misses it.
IntBox rectangleInImage(const std::int32_t* rect, const IntBox& image)
{
    // Widened to 64 bits so that adding a large width or height can't overflow. For an image 100
    // wide and 50 high starting at 0, the rectangle (-10, 5, 30, 100) has right 19 and bottom 104,
    // and is cut to rows 5 to 49 and columns 0 to 19.
    const std::int64_t x = rect[0];
    const std::int64_t y = rect[1];
    const std::int64_t right = x + std::int64_t{rect[2]} - 1;
    const std::int64_t bottom = y + std::int64_t{rect[3]} - 1;
    const std::int64_t top = std::max<std::int64_t>(y, image.lower[0]);
    const std::int64_t left = std::max<std::int64_t>(x, image.lower[1]);
    const std::int64_t lowest = std::min<std::int64_t>(bottom, image.upper[0]);
    const std::int64_t rightmost = std::min<std::int64_t>(right, image.upper[1]);
    // A width or height of zero or less also ends here, since its last column or row lies before
    // its first. Past this test all four bounds lie inside the image's box, so the casts to int
    // lose nothing.
    if (top > lowest || left > rightmost)
        return IntBox();
    return IntBox(int(top), int(left), int(lowest), int(rightmost));
}

// Class 0 asks for the class already painted: the Keep or Delete bits of the first byte,
// in storage order, that has either; 0 when none has.
std::uint8_t paintedClassIn(const blitz::Array<std::uint8_t, 2>& view)
{
    // Uses the view's own bounds and column stride, because it may be a box within a larger image.
    // The first byte with a class bit decides: 0x09 is passed over as 9 & 6 is 0, while 0x05 gives
    // 4.
    for (int r = view.lbound(0); r <= view.ubound(0); ++r) {
        const std::uint8_t* p = &view(r, view.lbound(1));
        for (int c = 0; c < view.extent(1); ++c, p += view.stride(1))
            if ((*p & 6) != 0)
                return static_cast<std::uint8_t>(*p & 6);
    }
    return 0;
}

} // namespace
} // namespace sorvane

extern "C" int SvSelect(int mode, SvImage* imageHandle, SvSession* handle, const SvStatusRecord* stroke,
                        int statusClass, int overwriteSet, float strength, SvProgressCallback callback)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, session); code != SvResult::Ok)
        return code;
    // Modes outside 0..3 paint nothing, analysed or not.
    if (selectModeReadsAnalysis(mode) && !analysisAvailable(*session))
        return SvResult::NoSegmentation;
    // Tested after the analysis, so a call that lacks both reports NoSegmentation.
    if (stroke == nullptr || !statusRecordUsable(*stroke))
        return SvResult::NotDone;
    const std::uint8_t cls = lowByte(statusClass);
    const std::uint8_t overwrite = lowByte(overwriteSet);
    const EditMasks masks = selectMasks(cls, overwrite, mode);
    const SelectPaint paint{cls, masks.write, overwrite, masks.allow};
    // A plain cast of a float beyond the range of int is undefined behaviour, so the client's
    // strength goes through a saturating conversion.
    const int brushStrength = detail::saturatingTrunc<int>(strength);
    return runStatusOperation(rows::kSelect, *session, *session, *image, editFrame(Operation::Select, callback),
                              [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange& root) {
                                  const StatusDomain domain = recordDomain(*stroke);
                                  applySelect(mode, domain.view, session->state(), domain.box, status, paint, brushStrength,
                                              root.split(0.95f));
                                  return SvResult::Ok;
                              });
}

extern "C" int SvAutoComplex(SvImage* imageHandle, SvSession* handle, float blendWidth, SvProgressCallback callback)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, session); code != SvResult::Ok)
        return code;
    if (!analysisAvailable(*session))
        return SvResult::NoSegmentation;
    return runStatusOperation(rows::kAutoComplex, *session, *session, *image,
                              editFrame(Operation::AutoComplex, callback),
                              [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange& root) {
                                  // Ok means that the kernel ran to its end, not that any pixel
                                  // changed; a cancellation comes out of it as an exception, not
                                  // as a return value.
                                  autoComplexStatus(session->state(), status, blendWidth, root);
                                  return SvResult::Ok;
                              });
}

extern "C" int SvDespeckleSelection(SvImage* imageHandle, SvSession* handle, std::uint8_t strength)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, session); code != SvResult::Ok)
        return code;
    if (!analysisAvailable(*session))
        return SvResult::NoSegmentation;
    // The client can pass no callback to this call, so editFrame uses its null default.
    return runStatusOperation(rows::kDespeckleSelection, *session, *session, *image,
                              editFrame(Operation::DespeckleSelection),
                              [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange& root) {
                                  applyDespeckle(session->state(), strength, status, root);
                                  return SvResult::Ok;
                              });
}

extern "C" int SvAutoFill(SvImage* imageHandle, SvSession* handle, const std::int32_t* rectangle, int statusClass,
                          float width)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, session); code != SvResult::Ok)
        return code;
    const std::uint8_t requested = lowByte(statusClass);
    if (requested != 0 && requested != SvPixelStatus::Keep && requested != SvPixelStatus::Delete)
        return SvResult::NotDone;
    // A rectangle is accepted only for a session without a parent; a sub-session can be filled
    // only as a whole.
    if (rectangle != nullptr && session->parent() != nullptr)
        return SvResult::NotDone;
    // No value means the whole image. A rectangle that misses the image is refused below, so it
    // can't be mistaken for that case.
    std::optional<IntBox> box;
    if (rectangle != nullptr) {
        box = rectangleInImage(rectangle, session->state().analysisDomain());
        if (isBoxEmpty(*box))
            return SvResult::NotDone;
    }
    // The fill can run without an analysis, but then the client's width is ignored and 0 is used.
    const float blendWidth = analysisAvailable(*session) ? width : 0.0f;
    return runStatusOperation(
        rows::kAutoFill, *session, *session, *image, editFrame(Operation::AutoFill),
        [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange& root) {
            // Copy construction of a Blitz array shares its storage, so without a box target
            // refers to the status pixels themselves and not to a duplicate.
            blitz::Array<std::uint8_t, 2> target = box ? viewOverBox(status, *box) : status;
            std::uint8_t cls = requested;
            // The assignment in the condition runs only for class 0 and replaces it with the class
            // found in the target; if nothing there is painted, the call ends before the kernel
            // starts. The cast to int gives both returns the same type, which the lambda's deduced
            // return type requires.
            if (cls == 0 && (cls = paintedClassIn(target)) == 0)
                return int(SvResult::NotDone);
            root.progress(0.1f);
            ClassificationState& state = session->state();
            // Edge widths come from whichever state owns the analysis, which for a sub-session may
            // be its parent's, while the undo steps go to the session's own stack.
            const ClassificationState& owner = state.analysisOwner();
            return rows::resultCode(applyFillStatus(state, target, box, cls, blendWidth, owner.edgeWidthView,
                                                    &state.undoStack, root.split(1.0f)));
        });
}
