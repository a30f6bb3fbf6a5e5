// The test host's loader over a stand-in plug-in (built beside this test).
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <thread>

namespace {

using testhost::PluginLoader;

// The probe answers selector + 100 * slot and then adds 1 to the slot. From 0 the first two calls
// add 0 and 100 and leave 2; setting 5 makes the third add 500.
TEST(PluginLoader, CallsPluginMainWithTheKeptSlot)
{
    PluginLoader loader;
    ASSERT_TRUE(loader.load(TESSARO_PROBE_PLUGIN)) << loader.error();
    EXPECT_EQ(loader.call(kSelectorPrepare, nullptr), kSelectorPrepare);
    EXPECT_EQ(loader.call(kSelectorStart, nullptr), kSelectorStart + 100);
    EXPECT_EQ(loader.slot(), 2);
    loader.setSlot(5);
    EXPECT_EQ(loader.call(kSelectorFinish, nullptr), kSelectorFinish + 500);
    EXPECT_EQ(loader.calls(), 3);
}

TEST(PluginLoader, RefusesCallsOffTheMainThreadAndBeforeLoading)
{
    PluginLoader loader;
    EXPECT_EQ(loader.call(kSelectorAbout, nullptr), kHostParamErr);
    ASSERT_TRUE(loader.load(TESSARO_PROBE_PLUGIN));
    std::int16_t result = 0;
    // Joined at once, so result is written before it is read.
    std::thread([&] { result = loader.call(kSelectorAbout, nullptr); }).join();
    EXPECT_EQ(result, kHostParamErr);
    // Refused calls must not reach the plug-in, which would have raised the slot.
    EXPECT_EQ(loader.calls(), 0);
    EXPECT_EQ(loader.slot(), 0);
}

TEST(PluginLoader, NeverUnloadsThePlugin)
{
    {
        PluginLoader loader;
        ASSERT_TRUE(loader.load(TESSARO_PROBE_PLUGIN));
    }
    // RTLD_NOLOAD loads nothing: it yields a handle only if the library is still in the process
    // after its loader has gone.
    void* still = dlopen(TESSARO_PROBE_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still)
        dlclose(still); // only the reference RTLD_NOLOAD just added
}

TEST(PluginLoader, MissingLibraryOrEntryIsAnError)
{
    PluginLoader missing;
    EXPECT_FALSE(missing.load("/nonexistent/tessaro3.8bf"));
    EXPECT_FALSE(missing.error().empty());
    EXPECT_FALSE(missing.loaded());
    PluginLoader noEntry; // a library without PluginMain: the C runtime's math library
    EXPECT_FALSE(noEntry.load("libm.so.6"));
    // This library opens, so the error must come from looking up the entry point.
    EXPECT_NE(noEntry.error().find("no PluginMain"), std::string::npos);
}

} // namespace
