// Handle checks come before the frame that turns exceptions into result codes, so they may
// not allocate: not even the first check a process makes.
#include "sorvane/FailingAllocator.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace facadeseq {
namespace {

TEST(HandleCheckDeathTest, TheFirstCheckOfAProcessNeedsNoMemory)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process: nothing checked yet
    EXPECT_EXIT(
        {
            unsigned count = 0;
            sorvane::testing::armAllocationFailure(0, sorvane::testing::AllocationThreads::Every);
            const int answer = SvNumAvailableUndo(reinterpret_cast<SvSession*>(&count), &count);
            sorvane::testing::disarmAllocationFailure();
            std::_Exit(answer == SvResult::BadSession ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace facadeseq
