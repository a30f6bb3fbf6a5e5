// The host interface header as C and C++ see it, and the result codes thrown through it.
#include "HostInterface.h"
#include "HostResults.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The plug-in (C++) and a host written in C must agree on every field of every record.
TEST(HostInterface, CAndCppAgreeOnTheLayout)
{
    std::vector<std::size_t> cpp;
#define TS_HOST_LAYOUT_PUSH(value) cpp.push_back(value);
    TS_HOST_LAYOUT(TS_HOST_LAYOUT_PUSH)
#undef TS_HOST_LAYOUT_PUSH
    std::vector<std::size_t> c(cpp.size() + 1, 0);
    ASSERT_EQ(tsHostLayoutC(c.data(), c.size()), cpp.size());
    c.pop_back();
    EXPECT_EQ(c, cpp);
}

TEST(HostResults, CodesThrownAsFourCharactersMapThroughTheTable)
{
    struct Case {
        std::uint32_t code;
        std::int16_t result;
    };
    for (const Case c : {Case{hostplugin::fourcc("S!Fd"), -30900}, Case{hostplugin::fourcc("!MEM"), -108},
                         Case{hostplugin::fourcc("CANT"), -30901}, Case{hostplugin::fourcc("STOP"), -128},
                         Case{0xFFFFFF6Cu, -1}, Case{hostplugin::fourcc("xxxx"), -50}, Case{0, -50}}) {
        SCOPED_TRACE(c.code);
        std::int16_t result = 0;
        try {
            hostplugin::throwCode(c.code);
        } catch (std::uint32_t thrown) {
            result = hostplugin::resultForCode(thrown);
        }
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(hostplugin::fourcc("S!Fd"), 0x53214664u);
}

} // namespace
