#include "facade/FacadeRows.h"

#include <memory>

extern "C" SvLibrary* SvInit(void)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    SvLibrary* created = nullptr;
    guardedCall(rows::kInit, [] {}, [&] {
        created = new SvLibrary;
        return SvResult::Ok;
    });
    return created;
}

extern "C" int SvFinish(SvLibrary* library)
{
    using namespace sorvane;
    NewHandlerGuard newHandler;
    if (const int code = validateLibrarySignature(library); code != SvResult::Ok)
        return code;
    // A dead library is freed too: every failure that kills one unwinds to the facade with
    // its objects whole (no worker still runs, no array is left over a freed block), so
    // their destructors are safe to run, and nothing else would ever free them. The code
    // still says the library was dead.
    const bool wasDead = library->dead;
    const int code = guardedCall(rows::kFinish, [&] { library->dead = true; }, [&] {
        library->destroyContents();
        delete library;
        return SvResult::Ok;
    });
    return wasDead ? SvResult::LibraryDead : code;
}
