/*
 * Opens the plug-in library, looks up its entry point and forwards calls to it. load() must
 * succeed first, since call() refuses to run without an entry point.
 */
#include "PluginLoader.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testhost {

bool onMainThread()
{
    // On Linux the main thread's id equals the process id.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

bool PluginLoader::load(const std::string& path)
{
    // Once loaded, a further call succeeds without looking at its path.
    if (loaded())
        return true;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* why = dlerror();
        error_ = why ? why : "dlopen failed";
        return false;
    }
    void* entry = dlsym(library_, "PluginMain");
    if (!entry) {
        error_ = "no PluginMain in " + path;
        return false; // the library stays loaded: it is never closed
    }
    main_ = reinterpret_cast<PluginMainProc>(entry);
    error_.clear();
    return true;
}

std::int16_t PluginLoader::call(std::int16_t selector, void* record)
{
    if (!main_ || !onMainThread())
        return kHostParamErr;
    // A plug-in that never writes its result thus reports success.
    std::int16_t result = 0;
    ++calls_;
    main_(selector, record, &slot_, &result);
    return result;
}

} // namespace testhost
