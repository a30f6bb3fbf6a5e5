#include "core/FacadeRows.h"

#include <memory>

using namespace sorvane;

extern "C" SvLibrary* SvInit(void)
{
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
    NewHandlerGuard newHandler;
    if (const int code = validateLibrary(library); code != SvResult::Ok)
        return code;
    return guardedCall(rows::kFinish, [&] { library->dead = true; }, [&] {
        library->destroyContents();
        delete library;
        return SvResult::Ok;
    });
}
