/*
 * Answers the engine's function table with scripted behaviour. Each table entry packs its
 * arguments into a QVariantList and passes them to enter() of the fake in use, which logs the
 * call, may hold it, reports progress, runs the test's action and picks the result code. Entries
 * that make handles then ask handleFails() and build an object the fake owns until it is
 * destroyed. The test thread and the engine thread share the fake's state under mutex_. A fake
 * must exist before the first call through the table and outlast the last one.
 */
#include "FakeSorvane.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Atomic because the thread that builds the fake stores it while the engine thread may load it.
std::atomic<FakeSorvane*> theFake{nullptr};

// Needs a living FakeSorvane, since the pointer is followed without a null check.
FakeSorvane& fake()
{
    return *FakeSorvane::current();
}

// Only the address is logged, so a test can compare handles; a null pointer becomes 0.
QVariant handle(const void* pointer)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(pointer));
}

// A record's six words; a null record gives no words.
QVariantList recordWords(const SvStatusRecord* record)
{
    // One invalid QVariant holds the place, so SvSetStatus logs three arguments for a null block
    // and eight for a real one.
    if (!record)
        return {QVariant()};
    return {record->x, record->y, record->width, record->height, record->rowBytes, record->pixelType};
}

QVariantList descriptorWords(const SvImageDescriptor& d)
{
    return {d.width, d.height, d.rowBytes, d.pixelType, handle(d.data)};
}

SvLibrary* fakeInit()
{
    // The code from enter() is dropped here and in the other handle makers: a null answer comes
    // from failNextHandle, not from scriptResults.
    fake().enter("SvInit", {}, nullptr);
    return fake().handleFails("SvInit") ? nullptr : fake().makeLibrary();
}

int fakeFinish(SvLibrary* library)
{
    return fake().enter("SvFinish", {handle(library)}, nullptr);
}

void fakeSetApplicationProgressCallback(SvProgressCallback callback)
{
    fake().enter("SvSetApplicationProgressCallback", {handle(reinterpret_cast<const void*>(callback))}, nullptr);
}

SvImage* fakeNewStatusImage(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelType,
                            const void* data)
{
    // The data pointer and rowBytes are only logged; makeStatusImage gives the image a buffer and
    // a row length of its own.
    fake().enter("SvNewStatusImage", {handle(library), width, height, rowBytes, pixelType, handle(data)}, nullptr);
    return fake().handleFails("SvNewStatusImage") ? nullptr : fake().makeStatusImage(width, height);
}

int fakeSetEdgeDetectionParameters(SvSession* session, float tolerance, int edgeWidth, int contrastAndTexture)
{
    return fake().enter("SvSetEdgeDetectionParameters", {handle(session), tolerance, edgeWidth, contrastAndTexture},
                        nullptr);
}

SvSession* fakeBeginSession(SvLibrary* library, int32_t width, int32_t height, int32_t rowBytes, int32_t pixelType,
                            const void* data)
{
    fake().enter("SvBeginSession", {handle(library), width, height, rowBytes, pixelType, handle(data)}, nullptr);
    if (fake().handleFails("SvBeginSession"))
        return nullptr;
    SvSession* session = fake().makeSession(width, height);
    // The pixels are not copied, so with readSessionPixels on, the caller's buffer must still be
    // alive when the session is analysed.
    fake().notePixels(session, data, width, height, rowBytes);
    return session;
}

SvSession* fakeBeginSubSession(SvSession* session, const SvStatusRecord* patch, int separate)
{
    QVariantList arguments{handle(session)};
    arguments += recordWords(patch);
    arguments += separate;
    fake().enter("SvBeginSubSession", arguments, nullptr);
    // handleFails comes first, so a null patch still uses up a pending failure.
    if (fake().handleFails("SvBeginSubSession") || !patch)
        return nullptr;
    return fake().makeSession(patch->width, patch->height);
}

int fakeEndSession(SvSession* session)
{
    return fake().enter("SvEndSession", {handle(session)}, nullptr);
}

int fakeAnalyseImage(SvSession* session, SvProgressCallback callback)
{
    const int code = fake().enter("SvAnalyseImage", {handle(session)}, callback);
    // Runs after enter(), so after any hold, and whatever the code was, even a cancelled one.
    fake().analysePixels(session);
    return code;
}

int fakeSetStatus(SvImage* image, SvSession* session, const SvStatusRecord* block)
{
    QVariantList arguments{handle(image), handle(session)};
    arguments += recordWords(block);
    return fake().enter("SvSetStatus", arguments, nullptr);
}

int fakePullStatusFromParent(SvImage* image, SvSession* subSession)
{
    return fake().enter("SvPullStatusFromParent", {handle(image), handle(subSession)}, nullptr);
}

int fakePushStatusToParent(SvImage* image, SvSession* subSession)
{
    return fake().enter("SvPushStatusToParent", {handle(image), handle(subSession)}, nullptr);
}

int fakeSelect(int mode, SvImage* image, SvSession* session, const SvStatusRecord* stroke, int statusClass,
               int overwriteSet, float strength, SvProgressCallback callback)
{
    // A stroke's six words shift what follows: statusClass is argument 9 with a stroke and
    // argument 4 with a null one.
    QVariantList arguments{mode, handle(image), handle(session)};
    arguments += recordWords(stroke);
    arguments += QVariantList{statusClass, overwriteSet, strength};
    return fake().enter("SvSelect", arguments, callback);
}

int fakeAutoComplex(SvImage* image, SvSession* session, float blendWidth, SvProgressCallback callback)
{
    return fake().enter("SvAutoComplex", {handle(image), handle(session), blendWidth}, callback);
}

int fakeDespeckleSelection(SvImage* image, SvSession* session, uint8_t strength)
{
    return fake().enter("SvDespeckleSelection", {handle(image), handle(session), int(strength)}, nullptr);
}

int fakeAutoFill(SvImage* image, SvSession* session, const int32_t* rectangle, int statusClass, float width)
{
    // The rectangle is logged as an address, so its numbers cannot be read back from the log.
    return fake().enter("SvAutoFill", {handle(image), handle(session), handle(rectangle), statusClass, width},
                        nullptr);
}

int fakeBeginUndoStep(SvSession* session)
{
    return fake().enter("SvBeginUndoStep", {handle(session)}, nullptr);
}

int fakeUndo(SvSession* session)
{
    return fake().enter("SvUndo", {handle(session)}, nullptr);
}

int fakeRedo(SvSession* session)
{
    return fake().enter("SvRedo", {handle(session)}, nullptr);
}

int fakeNumAvailableUndo(SvSession* session, unsigned int* count)
{
    const int code = fake().enter("SvNumAvailableUndo", {handle(session)}, nullptr);
    // A scripted failure leaves the caller's count untouched.
    if (code == 0 && count)
        *count = fake().undoCount();
    return code;
}

int fakeNumAvailableRedo(SvSession* session, unsigned int* count)
{
    const int code = fake().enter("SvNumAvailableRedo", {handle(session)}, nullptr);
    if (code == 0 && count)
        *count = fake().redoCount();
    return code;
}

int fakeScaleImage(SvImageDescriptor destination, SvImageDescriptor source)
{
    // Each descriptor takes five arguments, so the source starts at argument 5. No pixels are
    // scaled.
    return fake().enter("SvScaleImage", descriptorWords(destination) + descriptorWords(source), nullptr);
}

int fakeGenerateMask(const SvRect* rectangle, SvSession* session, SvImageDescriptor output, SvImageDescriptor source,
                     SvImage* statusImage, const SvForcedEdgeLine* forcedEdges, uint32_t forcedEdgeCount,
                     float autoBlendWidth, float blendRatio, const SvPatchBlend* patches, uint32_t patchCount)
{
    QVariantList arguments{handle(rectangle), handle(session)};
    arguments += descriptorWords(output) + descriptorWords(source);
    arguments += QVariantList{handle(statusImage), handle(forcedEdges), forcedEdgeCount, autoBlendWidth, blendRatio,
                              handle(patches), patchCount};
    const int code = fake().enter("SvGenerateMask", arguments, nullptr);
    // Only a successful call writes the cut-out, so a failed or cancelled one leaves the output as
    // it was.
    if (code == SvResult::Ok)
        fake().writeCutout(output);
    return code;
}

// The entries are matched to the facade's members by position, so their order must follow its
// declaration. Swapping two with the same signature, such as fakeUndo and fakeRedo, would still
// compile.
const SorvaneFacade kFakeFacade{
    &fakeInit,
    &fakeFinish,
    &fakeSetApplicationProgressCallback,
    &fakeNewStatusImage,
    &fakeSetEdgeDetectionParameters,
    &fakeBeginSession,
    &fakeBeginSubSession,
    &fakeEndSession,
    &fakeAnalyseImage,
    &fakeSetStatus,
    &fakePullStatusFromParent,
    &fakePushStatusToParent,
    &fakeSelect,
    &fakeAutoComplex,
    &fakeDespeckleSelection,
    &fakeAutoFill,
    &fakeBeginUndoStep,
    &fakeUndo,
    &fakeRedo,
    &fakeNumAvailableUndo,
    &fakeNumAvailableRedo,
    &fakeScaleImage,
    &fakeGenerateMask,
};

} // namespace

FakeSorvane::FakeSorvane()
{
    // Stored before the table goes into use, so that a call through it finds a fake; the
    // destructor undoes the two steps in reverse.
    theFake.store(this);
    scope_ = std::make_unique<ScopedSorvaneFacade>(kFakeFacade);
}

FakeSorvane::~FakeSorvane()
{
    scope_.reset();
    theFake.store(nullptr);
}

FakeSorvane* FakeSorvane::current()
{
    return theFake.load();
}

void FakeSorvane::scriptResults(const std::string& function, std::vector<int> codes)
{
    std::lock_guard lock(mutex_);
    // Codes are appended to those still waiting: scripting {1, 0} and then {3} answers 1, 0, 3 and
    // after that Ok.
    results_[function].insert(results_[function].end(), codes.begin(), codes.end());
}

void FakeSorvane::failNextHandle(const std::string& function)
{
    std::lock_guard lock(mutex_);
    // A counter, so calling this twice makes the next two handles null.
    ++failingHandles_[function];
}

void FakeSorvane::scriptProgress(const std::string& function, std::vector<int> percents)
{
    std::lock_guard lock(mutex_);
    // Replaces the earlier list, unlike scriptResults, and stays in force for later calls.
    progress_[function] = std::move(percents);
}

void FakeSorvane::onCall(const std::string& function, std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    actions_[function] = std::move(action);
}

void FakeSorvane::setUndoCounts(unsigned undo, unsigned redo)
{
    std::lock_guard lock(mutex_);
    undo_ = undo;
    redo_ = redo;
}

// Call this before starting the command, then waitUntilHeld, then release. Clearing released_
// matters: left over from an earlier hold, it would let the next held call straight through.
void FakeSorvane::hold(const std::string& function)
{
    std::lock_guard lock(mutex_);
    heldFunction_ = function;
    holdingEvery_ = false;
    holding_ = false;
    released_ = false;
}

void FakeSorvane::holdEvery(const std::string& function)
{
    // hold() takes the mutex itself and it is not recursive, so the lock here has to come
    // afterwards.
    hold(function);
    std::lock_guard lock(mutex_);
    holdingEvery_ = true;
}

bool FakeSorvane::waitUntilHeld(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return holding_; });
}

void FakeSorvane::release()
{
    std::lock_guard lock(mutex_);
    // Stays true until the next hold, so after holdEvery one release also lets later calls pass.
    released_ = true;
    changed_.notify_all();
}

void FakeSorvane::readSessionPixels(bool on)
{
    std::lock_guard lock(mutex_);
    readSessionPixels_ = on;
}

std::uint64_t FakeSorvane::pixelSum() const
{
    std::lock_guard lock(mutex_);
    return pixelSum_;
}

void FakeSorvane::writeCutouts(int alpha)
{
    std::lock_guard lock(mutex_);
    // A negative value turns the writing off, which is the starting state.
    cutoutAlpha_ = alpha;
}

void FakeSorvane::notePixels(const SvSession* session, const void* data, int width, int height, int rowBytes)
{
    std::lock_guard lock(mutex_);
    sessionPixels_[session] = {static_cast<const unsigned char*>(data), width, height, rowBytes};
}

// Sub-sessions are never noted, so analysing one leaves the last sum in place.
void FakeSorvane::analysePixels(const SvSession* session)
{
    std::lock_guard lock(mutex_);
    const auto found = sessionPixels_.find(session);
    if (!readSessionPixels_ || found == sessionPixels_.end() || !found->second.data)
        return;
    const SessionPixels& pixels = found->second;
    std::uint64_t sum = 0;
    // Takes four bytes per pixel and skips row padding: with width 2 and rowBytes 12, the second
    // row reads bytes 12 to 19.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < 4 * pixels.width; ++x)
            sum += pixels.data[std::size_t(y) * pixels.rowBytes + x];
    pixelSum_ = sum;
}

void FakeSorvane::writeCutout(const SvImageDescriptor& output)
{
    std::lock_guard lock(mutex_);
    if (cutoutAlpha_ < 0 || output.pixelType != SvPixelType::Rgba8 || !output.data)
        return;
    auto* bytes = static_cast<unsigned char*>(output.data);
    // Only the fourth byte of each pixel changes: with rowBytes 16, the pixel at x 1, y 1 gets its
    // alpha at byte 16 + 4 + 3 = 23.
    for (int y = 0; y < output.height; ++y)
        for (int x = 0; x < output.width; ++x)
            bytes[std::size_t(y) * output.rowBytes + 4 * x + 3] = static_cast<unsigned char>(cutoutAlpha_);
}

// Answers a copy, so a test can walk through it while the engine thread adds calls.
std::vector<FakeCall> FakeSorvane::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeCall> FakeSorvane::calls(const std::string& function) const
{
    std::vector<FakeCall> matching;
    // Goes through calls(), which locks; taking the mutex here as well would deadlock.
    for (const FakeCall& call : calls())
        if (call.function == function)
            matching.push_back(call);
    return matching;
}

std::vector<std::string> FakeSorvane::callNames() const
{
    std::vector<std::string> names;
    for (const FakeCall& call : calls())
        names.push_back(call.function);
    return names;
}

SvProgressCallback FakeSorvane::applicationCallback() const
{
    std::lock_guard lock(mutex_);
    return applicationCallback_;
}

int FakeSorvane::enter(const std::string& function, QVariantList arguments, SvProgressCallback callback)
{
    std::vector<int> percents;
    std::function<void()> action;
    {
        std::unique_lock lock(mutex_);
        // Logged before any hold, so a test can already see the call while it is blocked.
        calls_.push_back({function, std::move(arguments), std::this_thread::get_id()});
        if (function == "SvSetApplicationProgressCallback")
            applicationCallback_ = reinterpret_cast<SvProgressCallback>(calls_.back().arguments[0].value<quintptr>());
        if (!heldFunction_.empty() && function == heldFunction_) {
            // A plain hold is used up by the first matching call; holdEvery keeps the name for the
            // next.
            if (!holdingEvery_)
                heldFunction_.clear();
            holding_ = true;
            changed_.notify_all();
            // Waiting gives up the mutex, so the test can script the fake and call release()
            // meanwhile.
            changed_.wait(lock, [this] { return released_; });
            holding_ = false;
        }
        // Copied after the hold, so progress or an action set while the call was blocked still
        // applies to it.
        percents = progress_[function];
        if (const auto found = actions_.find(function); found != actions_.end())
            action = found->second;
        if (!callback)
            callback = applicationCallback_;
    }
    // Callbacks and actions run without the lock, since they may call the fake's own methods. A
    // Cancelled answer skips the remaining percentages and the action, and leaves the scripted
    // codes for a later call.
    for (int percent : percents)
        if (callback && callback(static_cast<uint8_t>(percent), 0) == SvResult::Cancelled)
            return SvResult::Cancelled;
    if (action)
        action();
    std::lock_guard lock(mutex_);
    return nextResult(function);
}

// The caller must hold mutex_, as enter() does.
int FakeSorvane::nextResult(const std::string& function)
{
    std::deque<int>& codes = results_[function];
    if (codes.empty())
        return SvResult::Ok;
    const int code = codes.front();
    codes.pop_front();
    return code;
}

bool FakeSorvane::handleFails(const std::string& function)
{
    std::lock_guard lock(mutex_);
    int& pending = failingHandles_[function];
    if (pending == 0)
        return false;
    --pending;
    return true;
}

SvLibrary* FakeSorvane::makeLibrary()
{
    std::lock_guard lock(mutex_);
    // The int only supplies a distinct address to serve as the handle; it stays allocated after
    // SvFinish, so no later library gets the same one.
    libraries_.push_back(std::make_unique<int>(0));
    return reinterpret_cast<SvLibrary*>(libraries_.back().get());
}

SvSession* FakeSorvane::makeSession(int width, int height)
{
    constexpr std::int32_t kEverywhere = 1 << 30;
    std::lock_guard lock(mutex_);
    auto session = std::make_unique<SvSession>();
    session->width = width;
    session->height = height;
    session->edgeTolerance = 0.25f;
    session->edgeWidth = 5;
    // Contrast sits in the low byte and texture in the next: 2 + 256 = 258.
    session->contrastAndTexture = 2 | (1 << 8);
    // Tests write the status bytes themselves: every call may have changed any of them.
    session->dirtyWidth = kEverywhere;
    session->dirtyHeight = kEverywhere;
    sessions_.push_back(std::move(session));
    return sessions_.back().get();
}

SvImage* FakeSorvane::makeStatusImage(int width, int height)
{
    std::lock_guard lock(mutex_);
    // Rounds the row up to a multiple of 4: width 5 gives 8, and width 8 stays 8.
    const int rowBytes = (width + 3) / 4 * 4;
    // Every byte, padding included, starts as 1. Growing imageBytes_ moves the inner vectors but
    // not their buffers, so the data pointers of earlier images stay valid.
    imageBytes_.emplace_back(static_cast<std::size_t>(rowBytes) * std::max(height, 0), 1);
    auto image = std::make_unique<SvImage>();
    *image = {width, height, rowBytes, SvPixelType::Status, imageBytes_.back().data()};
    images_.push_back(std::move(image));
    return images_.back().get();
}

// Stays as setUndoCounts left it; SvUndo and SvRedo calls do not change it.
unsigned FakeSorvane::undoCount() const
{
    std::lock_guard lock(mutex_);
    return undo_;
}

unsigned FakeSorvane::redoCount() const
{
    std::lock_guard lock(mutex_);
    return redo_;
}
