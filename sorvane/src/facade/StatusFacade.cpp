/*
 * Writes status bytes into a session, either from a block the caller supplies or from the other
 * side of a sub-session and parent pair. Handles and sizes are checked first; then
 * runStatusOperation calls a small kernel that passes the target's state, its status array and the
 * source bytes to applySetStatus. The undo mark, progress, dirty rectangle and roll-back all
 * belong to that frame, so the kernels deal only with choosing and placing the bytes.
 */
#include "facade/StatusOperationFrame.h"
#include "image/ArrayBoxes.h"
#include "image/PixelViews.h"
#include "session/SvInImage.h"
#include "status/SetStatus.h"

namespace sorvane {
namespace {

// Set status, pull and push report 1.0 after publishing and keep that rectangle when the
// report cancels.
StatusFrame setStatusFrame(Operation op) { return {progressSettingsFor(op), false, true}; }

// The bytes of a status image record placed with their first byte at (y, x).
blitz::Array<std::uint8_t, 2> placedBytes(const SvImage& record, int x, int y)
{
    // Only the index base moves; the view still shares the record's memory. With x 40 and y 20,
    // the first byte is read as element (20, 40).
    blitz::Array<std::uint8_t, 2> view = byteView(record);
    view.reindexSelf(IntPoint(y, x));
    return view;
}

// Pull and push copy between a sub-session and its parent.
enum class Direction { Pull, Push };

int copyWithParent(SvImage* imageHandle, SvSession* handle, Direction direction)
{
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* sub = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, sub); code != SvResult::Ok)
        return code;
    SvInSession* parent = sub->parent();
    if (parent == nullptr)
        return SvResult::BadSession;   // both need a parent
    // The image is read through one session and written through the other, so it has to fit both.
    // The frame repeats the test for the target alone.
    if (!parent->statusImageFits(*image) || !sub->statusImageFits(*image))
        return SvResult::NotDone;
    const bool pull = direction == Direction::Pull;
    SvInSession& from = pull ? *parent : *sub;
    SvInSession& to = pull ? *sub : *parent;
    const Operation op = pull ? Operation::PullStatusFromParent : Operation::PushStatusToParent;
    // The sub-session is the handle that was validated, so it serves for marking the library dead,
    // while the undo mark and dirty rectangle belong to the receiving session. A cancelled push is
    // therefore rolled back on the parent's undo stack.
    return runStatusOperation(pull ? rows::kPullStatusFromParent : rows::kPushStatusToParent, *sub, to, *image,
                              setStatusFrame(op), [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange&) {
                                  const auto source = placedBytes(from.localStatusImage(*image), from.x, from.y);
                                  applySetStatus(to.state(), status, source);
                                  return SvResult::Ok;
                              });
}

} // namespace
} // namespace sorvane

extern "C" int SvSetStatus(SvImage* imageHandle, SvSession* handle, const SvStatusRecord* block)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvInImage* image = nullptr;
    SvInSession* session = nullptr;
    if (const int code = checkImageThenSession(imageHandle, handle, image, session); code != SvResult::Ok)
        return code;
    // Tested after the handles, so a bad image or session is reported ahead of a bad block.
    if (block == nullptr || !statusRecordUsable(*block))
        return SvResult::NotDone;
    return runStatusOperation(rows::kSetStatus, *session, *session, *image, setStatusFrame(Operation::SetStatus),
                              [&](blitz::Array<std::uint8_t, 2>& status, ProgressRange&) {
                                  const StatusDomain source = recordDomain(*block);
                                  // A status image larger than the session changes only
                                  // over the session, as every other edit does.
                                  const IntBox own = intersectBoxes(arrayDomain(status),
                                                                    session->state().analysisDomain());
                                  // The view shares status's memory and keeps its indices, so
                                  // edits through it land in the image itself. If status has
                                  // columns 0 to 119 and the analysis domain ends at 99, columns
                                  // 100 to 119 stay untouched.
                                  blitz::Array<std::uint8_t, 2> target = viewOverBox(status, own);
                                  applySetStatus(session->state(), target, source.view);
                                  return SvResult::Ok;
                              });
}

extern "C" int SvPullStatusFromParent(SvImage* image, SvSession* subSession)
{
    using namespace sorvane;
    return copyWithParent(image, subSession, Direction::Pull);
}

extern "C" int SvPushStatusToParent(SvImage* image, SvSession* subSession)
{
    using namespace sorvane;
    return copyWithParent(image, subSession, Direction::Push);
}
