/*
 * Exercises what surrounds the work of a facade call: the handle checks before it, the frame that
 * turns exceptions into result codes, and the guard on the host's new-handler. Sessions and images
 * are built with new and registered with a library, which owns them and frees them in SvFinish.
 * Faults armed by name make a call throw at a chosen point; depending on the exception row, the
 * frame then runs a recovery, marks the library dead, or both. The dead flag outlasts the call
 * that set it, so several tests clear it before their last SvFinish.
 */
#include "core/LiveHandles.h"
#include "facade/FacadeFrame.h"
#include "facade/FacadeRows.h"
#include "session/SvInImage.h"
#include "session/SvInSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace sorvane {
namespace {

// A 4 × 4 client image for sessions made directly.
std::uint32_t gPixels[16] = {};
// A row is 16 bytes, 4 pixels of 4 bytes each.
const SvImageDescriptor kImage{4, 4, 16, 1, gPixels};

// A library with sessions and images made directly, as the facade functions do.
struct Fixture {
    // The order of the members matters: the library must exist before the session and the image
    // are built on it. The pointers are plain because the library frees both objects.
    SvLibrary* library = SvInit();
    SvInSession* session = new SvInSession(library, kImage);
    SvInImage* image = new SvInImage(SvImage{4, 4, 4, 0, nullptr}, library);
    // Also runs after a test has finished the library itself; SvFinish then answers BadLibrary and
    // frees nothing twice.
    ~Fixture() { SvFinish(library); }
};

TEST(Library, InitAndFinish)
{
    SvLibrary* a = SvInit();
    SvLibrary* b = SvInit();   // a second library is allowed
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(validateLibrary(a), SvResult::Ok);
    EXPECT_EQ(SvFinish(a), SvResult::Ok);
    EXPECT_EQ(SvFinish(a), SvResult::BadLibrary);   // finished: not read again
    EXPECT_EQ(SvFinish(nullptr), SvResult::BadLibrary);
    // An int is too small to be a library, so the refusal must come without reading it as one.
    int foreign = 0;
    EXPECT_EQ(SvFinish(reinterpret_cast<SvLibrary*>(&foreign)), SvResult::BadLibrary);
    EXPECT_EQ(SvFinish(b), SvResult::Ok);
}

TEST(Library, FinishDestroysSubSessionsBeforeTheirParents)
{
    SvLibrary* lib = SvInit();
    auto* parent = new SvInSession(lib, kImage);
    auto* child = new SvInSession(*parent, SvStatusRecord{0, 0, 2, 2, 2, 0, nullptr}, false);
    auto* grandchild = new SvInSession(*parent, SvStatusRecord{1, 1, 3, 3, 3, 0, nullptr}, true);
    // No pointer is kept, as the library's list holds the image and SvFinish frees it.
    new SvInImage(SvImage{1, 1, 1, 0, nullptr}, lib);
    EXPECT_EQ(child->library(), lib);
    EXPECT_EQ(lib->sessions.size(), 3u);
    EXPECT_EQ(lib->images.size(), 1u);
    // Cast to the base type in which handles are passed to the facade. After the finish they serve
    // as addresses to look up and are not dereferenced.
    const void* handles[] = {static_cast<SvSession*>(parent), static_cast<SvSession*>(child),
                             static_cast<SvSession*>(grandchild)};
    EXPECT_EQ(SvFinish(lib), SvResult::Ok);
    for (const void* h : handles)
        EXPECT_FALSE(LiveHandles::isLive(h, HandleKind::Session));
    // Under AddressSanitizer a child destroyed after its parent would not show, but a
    // parent freed first would be read by the child's depth walk: the order is pinned by
    // the absence of use-after-free there.
}

TEST(Library, DeadLibraryStaysDeadUntilFinishFreesIt)
{
    Fixture f;
    // The fault is thrown inside SvFinish before anything is freed, so the library can still be
    // read afterwards.
    armFault("SvFinish", FaultKind::Other);
    EXPECT_EQ(SvFinish(f.library), SvResult::Failure);
    EXPECT_TRUE(f.library->dead);
    EXPECT_EQ(f.library->sessions.size(), 1u);   // the failed finish freed nothing
    EXPECT_EQ(validateSession(f.session).code, SvResult::LibraryDead);
    EXPECT_EQ(checkImage(f.image), f.image);   // the image's library is not looked at

    // Finishing a dead library frees it and all it holds, and still answers 5.
    const void* session = static_cast<SvSession*>(f.session);
    const void* image = static_cast<SvImage*>(f.image);
    EXPECT_EQ(SvFinish(f.library), SvResult::LibraryDead);
    EXPECT_FALSE(LiveHandles::isLive(session, HandleKind::Session));
    EXPECT_FALSE(LiveHandles::isLive(image, HandleKind::Image));
    EXPECT_EQ(SvFinish(f.library), SvResult::BadLibrary);
}

// Running out of memory here is answered with Failure, not OutOfMemory, and leaves the library
// dead: a finish has no roll-back to offer.
TEST(Library, OutOfMemoryInFinishKillsTheLibrary)
{
    Fixture f;
    armFault("SvFinish", FaultKind::OutOfMemory);
    EXPECT_EQ(SvFinish(f.library), SvResult::Failure);
    EXPECT_EQ(validateLibrary(f.library), SvResult::LibraryDead);
    // Lets the fixture's SvFinish take the ordinary path; a dead library would be freed too, but
    // with the answer LibraryDead.
    f.library->dead = false;
}

TEST(HandleChecks, OrderIsImageThenSessionThenLibraryThenDead)
{
    Fixture f;
    SvInImage* img = nullptr;
    SvInSession* ses = nullptr;
    // Zeroed, readable memory that was never registered as a handle.
    int junk[8] = {};
    auto* foreignSession = reinterpret_cast<SvSession*>(junk);
    auto* foreignImage = reinterpret_cast<SvImage*>(junk);

    // Both handles are wrong here, and the image's code wins.
    EXPECT_EQ(checkImageThenSession(nullptr, nullptr, img, ses), SvResult::BadImage);
    EXPECT_EQ(checkImageThenSession(foreignImage, f.session, img, ses), SvResult::BadImage);
    EXPECT_EQ(checkImageThenSession(f.image, nullptr, img, ses), SvResult::BadSession);
    EXPECT_EQ(checkImageThenSession(f.image, foreignSession, img, ses), SvResult::BadSession);
    // A session handle passed as an image and the reverse are refused by kind.
    EXPECT_EQ(checkImage(reinterpret_cast<SvImage*>(static_cast<SvSession*>(f.session))), nullptr);
    EXPECT_EQ(checkImageThenSession(f.image, f.session, img, ses), SvResult::Ok);
    EXPECT_EQ(ses, f.session);
    EXPECT_EQ(img, f.image);

    f.library->dead = true;
    // Death is looked at last: with both handles good the answer is LibraryDead, but a null image
    // on the same dead library still gives BadImage.
    EXPECT_EQ(checkImageThenSession(f.image, f.session, img, ses), SvResult::LibraryDead);
    EXPECT_EQ(checkImageThenSession(nullptr, f.session, img, ses), SvResult::BadImage);
    f.library->dead = false;
}

TEST(HandleChecks, SessionWhoseLibraryIsGoneGivesBadLibrary)
{
    // A session left registered while its library's signature is gone: 7, not 6.
    SvLibrary* lib = SvInit();
    auto* s = new SvInSession(lib, kImage);
    // Imitates a library that is gone while its memory stays readable. The signature is put back
    // below, or SvFinish would refuse the library and free nothing.
    lib->signature = 0;
    EXPECT_EQ(validateSession(s).code, SvResult::BadLibrary);
    lib->signature = SvSigned::kAlive;
    EXPECT_EQ(SvFinish(lib), SvResult::Ok);
}

TEST(HandleChecks, MarkLibraryDeadNeedsAValidatedSession)
{
    Fixture f;
    // A null session must be ignored, since a call can fail before its handles have been
    // validated.
    markLibraryDead(nullptr);
    EXPECT_FALSE(f.library->dead);
    markLibraryDead(f.session);
    EXPECT_TRUE(f.library->dead);
    f.library->dead = false;
}

// A row with every kind of outcome, to drive the frame through each path.
constexpr ExceptionRow kEditRow{"TestEdit", {SvResult::Cancelled, false, true}, {SvResult::OutOfMemory, false, true},
                                {SvResult::Failure, true, false}, SvResult::Failure};
// Each triple is the code, whether the library dies and whether the recovery runs. Unlike
// kEditRow, this row also recovers after an unknown exception, and its last code, used when the
// recovery itself runs out of memory, is the fatal one.
constexpr ExceptionRow kAnalyseRow{"TestAnalyse", {SvResult::Cancelled, false, true}, {SvResult::OutOfMemory, false, true},
                                   {SvResult::Failure, true, true}, SvResult::OutOfMemoryFatal};

// In "roll-back failing kills" the work throws SvExCancel, for which the row asks for a recovery
// and a living library; the recovery then throws, so Cancelled gives way to Failure and the
// library dies after all.
TEST(GuardedCall, ConvertsEachExceptionByRow)
{
    struct Case {
        const char* name;
        const ExceptionRow* row;
        int thrown;   // 0 none, 1 cancel, 2 bad_alloc, 3 C string, 4 std::exception
        int recoveryThrows;   // 0 none, 2 bad_alloc, 3 other
        int code;
        bool dead;
        bool recovered;
    };
    const Case cases[] = {
        {"success", &kEditRow, 0, 0, SvResult::Ok, false, false},
        {"cancel rolls back", &kEditRow, 1, 0, SvResult::Cancelled, false, true},
        {"out of memory rolls back", &kEditRow, 2, 0, SvResult::OutOfMemory, false, true},
        {"C string kills", &kEditRow, 3, 0, SvResult::Failure, true, false},
        {"std::exception kills", &kEditRow, 4, 0, SvResult::Failure, true, false},
        {"roll-back failing kills", &kEditRow, 1, 3, SvResult::Failure, true, true},
        {"restore out of memory is fatal", &kAnalyseRow, 3, 2, SvResult::OutOfMemoryFatal, true, true},
        {"restore failing otherwise", &kAnalyseRow, 2, 3, SvResult::Failure, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool dead = false;
        bool recovered = false;
        const int code = guardedCall(
            *c.row, [&] { dead = true; },
            [&] {
                switch (c.thrown) {
                case 1: throw SvExCancel();
                case 2: throw std::bad_alloc();
                case 3: throw "Unhandled exception in worker thread.";
                case 4: throw std::runtime_error("x");
                }
                return SvResult::Ok;
            },
            [&] {
                // Set before the throw, so a recovery that fails still counts as having run.
                recovered = true;
                if (c.recoveryThrows == 2)
                    throw std::bad_alloc();
                // An int, to show that the frame also catches types outside std::exception.
                if (c.recoveryThrows == 3)
                    throw 1;
            });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(dead, c.dead);
        EXPECT_EQ(recovered, c.recovered);
    }
}

TEST(GuardedCall, FaultPointFiresOnceAfterItsSkipCount)
{
    int runs = 0;
    auto call = [&] {
        return guardedCall(kEditRow, [] {}, [&] {
            ++runs;
            faultPoint("inner");
            return SvResult::Ok;
        });
    };
    // With a skip count of 1 the first call passes the point, the second is cancelled there and
    // the third passes, as the fault is then spent. The counter rises before the point, hence
    // three runs.
    armFault("inner", FaultKind::Cancel, 1);
    EXPECT_EQ(call(), SvResult::Ok);
    EXPECT_EQ(call(), SvResult::Cancelled);
    EXPECT_EQ(call(), SvResult::Ok);
    EXPECT_EQ(runs, 3);

    armFault("TestEdit", FaultKind::OutOfMemory);   // the frame's own point, before the work
    EXPECT_EQ(call(), SvResult::OutOfMemory);
    EXPECT_EQ(runs, 3);
    // Keeps a fault that did not fire from reaching a later test.
    disarmFault();
}

// The host's new-handler must be back after every facade call, whatever its outcome.
int gHandlerCalls = 0;
// Frees nothing and does not throw, so a real allocation failure that reached it would make
// operator new retry. The armed faults throw directly, and the count stays 0.
void countingHandler() { ++gHandlerCalls; }

TEST(NewHandler, RestoredOnEveryPath)
{
    std::set_new_handler(&countingHandler);
    // Starts as true so that the check below passes only if the guard really removed the handler.
    // With none set, a failing new throws bad_alloc at once.
    bool seenInside = true;
    {
        NewHandlerGuard g;
        seenInside = std::get_new_handler() != nullptr;
    }
    EXPECT_FALSE(seenInside);
    EXPECT_EQ(std::get_new_handler(), &countingHandler);

    SvLibrary* lib = SvInit();                      // succeeds
    EXPECT_EQ(std::get_new_handler(), &countingHandler);
    EXPECT_EQ(SvFinish(nullptr), SvResult::BadLibrary);   // fails with a code
    EXPECT_EQ(std::get_new_handler(), &countingHandler);
    armFault("SvFinish", FaultKind::OutOfMemory);   // catches an exception
    EXPECT_EQ(SvFinish(lib), SvResult::Failure);
    EXPECT_EQ(std::get_new_handler(), &countingHandler);
    // SvInit returns a pointer and has no code to give, so the caught exception shows as null.
    armFault("SvInit", FaultKind::OutOfMemory);
    EXPECT_EQ(SvInit(), nullptr);
    EXPECT_EQ(std::get_new_handler(), &countingHandler);
    EXPECT_EQ(gHandlerCalls, 0);

    // The failed finish above left the library dead; with the flag cleared, this last one frees it
    // and answers Ok.
    lib->dead = false;
    EXPECT_EQ(SvFinish(lib), SvResult::Ok);
    std::set_new_handler(nullptr);
}

} // namespace
} // namespace sorvane
