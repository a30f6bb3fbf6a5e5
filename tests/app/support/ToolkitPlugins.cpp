#include "ToolkitPlugins.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

#include <dlfcn.h>

namespace {

// Kept loaded for good: the toolkit's own load of the same file answers with this one.
void loadPlugin(const std::filesystem::path& file)
{
    dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

} // namespace

void loadToolkitPlugins()
{
#ifdef TESSARO_TOOLKIT_PLUGINS
    const std::filesystem::path plugins = TESSARO_TOOLKIT_PLUGINS;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        loadPlugin(plugins / "platforms" / "libqoffscreen.so");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(plugins / "imageformats", error)) {
        if (entry.path().extension() == ".so")
            loadPlugin(entry.path());
    }
#endif
}
