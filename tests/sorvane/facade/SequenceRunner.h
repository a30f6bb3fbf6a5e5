#pragma once
// The machinery of the facade sequence: the hazard armed around one call, the judgement of
// its answer, snapshots of what a refused call must leave alone, and one member per kind
// of step (the steps live in SessionSteps.cpp, EditSteps.cpp and OutputSteps.cpp).

#include "FacadeSequence.h"
#include "sorvane/FailingAllocator.h"
#include "SequenceWorld.h"

#include <core/FaultInjection.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace facadeseq {

// Answers of the calls that create an object, as codes: made, null with the library as it
// was, null with the library now dead.
inline constexpr int kMade = 0, kNullAlive = 11, kNullDead = 12;

/// How a call turns a cancel, an out-of-memory failure and any other failure into answers.
enum class Family { Edit, Analyse, Generate, History, Plain, Create, NewImage, Scale };

/// What may go wrong on purpose during one call.
struct StepHazard {
    enum Kind { None, Stop, Fault, Allocation } kind = None;
    int stopAtReport = 0;                       // Stop: the report answered with 2
    std::string point;                          // Fault
    sorvane::FaultKind fault = sorvane::FaultKind::Other;
    int skip = 0;
    long nth = 0;                               // Allocation
};

struct StepEvents {
    bool stopAnswered = false;
    bool faultFired = false;
    bool allocationFailed = false;
    long allocations = 0;
};

/// The answers a call may give. refusal non-empty: the checks must refuse it so.
struct Expectation {
    Family family = Family::Plain;
    Codes refusal = 0;
    Codes normal = code(SvResult::Ok);
    bool ambiguous = false;   // a handle whose object may have been released: refusal or normal
};

/// Status bytes of every readable image and undo/redo counts of every session.
struct Snapshot {
    std::map<const void*, std::vector<std::uint8_t>> images;
    std::map<const void*, std::pair<unsigned, unsigned>> counts;
};

/// A box of full-image pixels [x0, x1) × [y0, y1).
struct Box {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

inline Box boxOf(const SessionModel& s) { return {s.x, s.y, s.x + s.width, s.y + s.height}; }

/// Whether a status image covers a session (for a sub-session, its Patch).
inline bool fits(const ImageModel& i, const SessionModel& s)
{
    return i.width >= s.x + s.width && i.height >= s.y + s.height;
}

/// The handles of a status operation and the refusals they call for.
struct EditCall {
    const void* image = nullptr;
    const void* session = nullptr;
    ImageModel* imageModel = nullptr;       // null for a handle that is no image of the model
    SessionModel* sessionModel = nullptr;   // likewise
    Expectation expected{Family::Edit};
    bool passes() const { return expected.refusal == 0 && !expected.ambiguous; }
    SvImage* imageArg() const { return static_cast<SvImage*>(const_cast<void*>(image)); }
    SvSession* sessionArg() const { return static_cast<SvSession*>(const_cast<void*>(session)); }
};

class SequenceRunner {
public:
    explicit SequenceRunner(const SequenceOptions& options);
    ~SequenceRunner();
    SequenceSummary run();

private:
    // One step of each kind; each records a failure through fail().
    void stepInit();
    void stepFinish();
    void stepNewStatusImage();
    void stepBeginSession();
    void stepBeginSubSession();
    void stepEndSession();
    void stepSetEdgeDetection();
    void stepAnalyse();
    void stepBeginUndoStep();
    void stepHistory(bool undo);
    void stepUndo() { stepHistory(true); }
    void stepRedo() { stepHistory(false); }
    void stepUndoRoundTrip();
    void stepFillUndoStack();
    void stepCountQuery();
    void stepSetApplicationCallback();
    void stepSetStatus();
    void stepCopyWithParent(bool pull);
    void stepPull() { stepCopyWithParent(true); }
    void stepPush() { stepCopyWithParent(false); }
    void stepSelect();
    void stepAutoComplex();
    void stepDespeckle();
    void stepAutoFill();
    void stepScale();
    void stepGenerate();

    // Choices.
    bool allowed(unsigned hazard) const { return (options_.hazards & hazard) != 0; }
    LibraryModel* liveLibrary();
    SessionModel* someSession(bool subSessionsOnly = false);
    const void* endedHandle(const void* otherwise);
    const void* anySession(const void* otherwise);
    const void* libraryHandle();
    const void* sessionHandle(SessionModel** chosen, bool preferSub = false);
    const void* imageHandle(const SessionModel* forSession, ImageModel** chosen);
    const void* pickSessionHandle(bool preferSub);
    const void* pickImageHandle(const SessionModel* forSession);
    StepHazard chooseHazard(Family family, const std::vector<const char*>& kernelPoints = {});
    float oddFloat(float lo, float hi);
    int edgeInt(int lo, int hi);
    /// A size of at most hi: sometimes 0 or negative.
    int edgeSize(int lo, int hi);
    SvStatusRecord chooseRecord(const Box& around, bool allowMask, std::vector<std::uint8_t>& bytes,
                                bool& malformed, const std::uint8_t* palette, int paletteSize);

    EditCall chooseEdit(bool preferSub);
    /// Adds a refusal to a call whose handles pass, when `refused` holds.
    static void refuseIf(EditCall& call, bool refused, int answer);
    /// The hazard of a status operation; none on a session with a redo history or a full
    /// undo stack unless kFailuresWithRedo is allowed.
    StepHazard editHazard(const EditCall& call, Family family, const std::vector<const char*>& kernelPoints = {});
    /// Judges a status operation's answer; true when it was 0 and the status may be read.
    bool settleEdit(const EditCall& call, int answer, const StepHazard& hazard, const StepEvents& events,
                    const Snapshot& before);

    // The call and its judgement.
    template <class Call> int callWith(const StepHazard& hazard, StepEvents& events, Call&& call);
    Codes firstRefusal(std::initializer_list<Codes> checks, bool& ambiguous) const;
    bool judge(int answer, const Expectation& expected, const StepEvents& events, const StepHazard& hazard);
    int createAnswer(const void* made, const void* library, bool wasAlive);
    void settleDeath(int answer, const void* library);

    // What must stay as it was.
    Snapshot snapshot();
    void expectUnchanged(const Snapshot& before, const char* why, bool counts = true);
    void expectImagesOnlyIn(const Snapshot& before, const void* library, const Box& box);
    void checkInvariants();
    void checkSessionRecord(const SessionModel& s);

    void fail(const std::string& what);
    void begin(const std::string& call);
    int expectedEdgeWidth(const SessionModel& s) const;

    SequenceOptions options_;
    Rng rng_;
    World world_;
    SequenceSummary summary_;
    long step_ = 0;
    std::string call_;
    std::vector<std::vector<std::uint8_t>> keptInputs_;   // const client buffers with their copies
};

std::string hex(const void* p);

/// The progress callback every call of the sequence gets (directly or as the application's).
SvProgressCallback sequenceCallback();
/// Arms the callback to answer 2 at the report after `reports` more; disarmStop says
/// whether it did.
void armStop(int reports);
bool disarmStop();
/// The last percentage reported before the armed allocation failed (-1: none).
int percentBeforeFailedAllocation();
bool probeLibraryDead(World& world, LibraryModel& library);

template <class Call>
int SequenceRunner::callWith(const StepHazard& hazard, StepEvents& events, Call&& call)
{
    armStop(hazard.kind == StepHazard::Stop ? hazard.stopAtReport : -1);
    if (hazard.kind == StepHazard::Fault)
        sorvane::armFault(hazard.point.c_str(), hazard.fault, hazard.skip);
    if (hazard.kind == StepHazard::Allocation)
        sorvane::testing::armAllocationFailure(hazard.nth - 1, sorvane::testing::AllocationThreads::Every);
    const int answer = call();
    if (hazard.kind == StepHazard::Allocation) {
        events.allocations = sorvane::testing::disarmAllocationFailure();
        events.allocationFailed = sorvane::testing::allocationFailed();
    }
    if (hazard.kind == StepHazard::Fault) {
        events.faultFired = !sorvane::detail::gFaultArmed.load();
        sorvane::disarmFault();
    }
    events.stopAnswered = disarmStop();
    return answer;
}

} // namespace facadeseq
