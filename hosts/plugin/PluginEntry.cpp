#include "PluginEntry.h"

#include "CHostPhotoshop.h"
#include "CrashNote.h"
#include "HostResults.h"

#include "support/Logger.h"

#include <QString>

#include <memory>
#include <new>

namespace hostplugin {

namespace {

std::unique_ptr<Logger> pluginLogger;
// True from the library's load until the first plug-in object is made; a slot that holds
// something before that is a pointer a host kept from an earlier load of the library.
bool libraryUnloaded = true;
// The basic suite of the call in progress.
SPBasicSuite* sSPBasic = nullptr;
std::function<Plugin*()> pluginFactory;

QString pointerText(std::intptr_t value)
{
    return QStringLiteral("0x") + QString::number(static_cast<quintptr>(value), 16);
}

void logGuarded(const QString& text)
{
    appLog() << "PluginMainGuarded" << text;
}

void logCall(const char* phase, std::int16_t selector, const std::intptr_t* data, const std::int16_t* result)
{
    appLog() << "PluginMain, " << phase << " with selector = " << selector << ", unloaded = " << int(libraryUnloaded)
             << ", *data = " << pointerText(data ? *data : 0) << ", *result = " << (result ? *result : 0);
}

Plugin* slotObject(const std::intptr_t* data)
{
    return reinterpret_cast<Plugin*>(*data);
}

void dropObject(std::intptr_t* data)
{
    delete slotObject(data);
    *data = 0;
}

// Steps 3 to 5 of the guarded routine: allocation, dispatch and the ends of an invocation.
void dispatch(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result)
{
    if (*data == 0) {
        Plugin* plugin = AllocatePlugin();
        *data = reinterpret_cast<std::intptr_t>(plugin);
        if (!plugin) {
            logGuarded(QStringLiteral(", ERROR allocating plugin"));
            *result = kResultMemoryFull;
        } else {
            libraryUnloaded = false;
            logGuarded(QStringLiteral(", plugin allocated. *data = ") + pointerText(*data));
        }
    } else if (libraryUnloaded) {
        // Never read: the object belongs to a library image that is gone.
        logGuarded(QStringLiteral(", (plugin != NULL && unloaded)"));
        *result = kResultParamError;
        *data = 0;
    }
    if (Plugin* plugin = slotObject(data)) {
        *result = plugin->GetError();
        if (plugin->Message(selector, record)) {
            logGuarded(QStringLiteral(", plugin->Message() == Done "));
            dropObject(data);
        }
    }
    if (selector == kSelectorContinue) {
        *result = kResultParamError;
        logGuarded(QStringLiteral(": CONTINUE!"));
        clearHostRects(static_cast<FilterRecord*>(record));
        dropObject(data);
    } else if (selector == kSelectorStart && *result != kResultNoError) {
        dropObject(data);
    }
}

void caught(std::intptr_t* data, std::int16_t* result, std::int16_t value, const QString& text)
{
    *result = value;
    logGuarded(text + QString::number(value));
    dropObject(data);
}

} // namespace

Plugin* AllocatePlugin()
{
    appLog() << "AllocatePlugin";
    if (pluginFactory)
        return pluginFactory();
    return new (std::nothrow) CWinHostPhotoshop;
}

void clearHostRects(FilterRecord* record)
{
    if (!record)
        return;
    record->inRect = record->outRect = record->maskRect = HostRect{0, 0, 0, 0};
    if (BigDocumentRecord* big = record->bigDocumentData)
        big->inRect32 = big->outRect32 = big->maskRect32 = HostVRect{0, 0, 0, 0};
}

void PluginMainGuarded(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result)
{
    const std::new_handler oldHandler = std::set_new_handler(nullptr);
    logGuarded(QStringLiteral(", begin"));
    if (record)
        sSPBasic = selector == kSelectorAbout ? static_cast<AboutRecord*>(record)->sSPBasic
                                              : static_cast<FilterRecord*>(record)->sSPBasic;
    logGuarded(QStringLiteral(", sSPBasic = ") + pointerText(reinterpret_cast<std::intptr_t>(sSPBasic)));
    try {
        dispatch(selector, record, data, result);
    } catch (Plugin* thrown) {
        *result = thrown ? thrown->GetError() : kResultParamError;
        logGuarded(QStringLiteral(", Plugin exception caught. GetError() = ") + QString::number(*result));
        delete thrown;
        // The object in the slot is the one that threw, or its owner: either way it goes.
        if (slotObject(data) != thrown)
            delete slotObject(data);
        *data = 0;
    } catch (std::uint32_t code) {
        *result = resultForCode(code);
        logGuarded(QStringLiteral(", OSType exception (") + QString::number(code) + QStringLiteral(") caught. *result = ")
                   + QString::number(*result));
        dropObject(data);
    } catch (std::int16_t value) {
        caught(data, result, value, QStringLiteral(", int16 exception caught. *result = "));
    } catch (const std::bad_alloc&) {
        caught(data, result, kResultMemoryFull, QStringLiteral(", bad_alloc exception caught. *result = "));
    } catch (...) {
        caught(data, result, kResultParamError, QStringLiteral(", unnamed (...) exception caught. *result = "));
    }
    std::set_new_handler(oldHandler);
    logGuarded(QStringLiteral(", restored old_new_handler ")
               + pointerText(reinterpret_cast<std::intptr_t>(oldHandler)));
    sSPBasic = nullptr;
    logGuarded(QStringLiteral(", returns. *data = ") + pointerText(*data));
}

namespace fortesting {
void setPluginFactory(std::function<Plugin*()> factory)
{
    pluginFactory = std::move(factory);
}
void markFreshlyLoaded()
{
    libraryUnloaded = true;
}
bool unloaded()
{
    return libraryUnloaded;
}
} // namespace fortesting

} // namespace hostplugin

extern "C" void PluginMain(std::int16_t selector, void* record, std::intptr_t* data, std::int16_t* result)
{
    using namespace hostplugin;
    if (!data || !result)
        return;
    if (!pluginLogger)
        pluginLogger = installLogger();
    logCall("begins", selector, data, result);
    char notePath[kCrashNotePathMax + 1];
    if (!dumpFilePath(notePath, sizeof notePath))
        notePath[0] = '\0';
    {
        CrashGuard guard(notePath);
        PluginMainGuarded(selector, record, data, result);
    }
    logCall("returns", selector, data, result);
    // The invocation's log lives as long as its object: a call that ends it (Finish, a failed
    // Start, a dropped or unallocated object) closes it, so the next invocation logs afresh.
    if (selector == kSelectorFinish || (selector == kSelectorStart && *result != kResultNoError) || *data == 0)
        closeLogger(pluginLogger);
}
