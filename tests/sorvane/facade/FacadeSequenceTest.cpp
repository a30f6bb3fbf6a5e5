// The facade sequence on fixed seeds: a short run of every kind of call with every hazard.
// sorvane_soak runs the same sequence for longer.
#include "FacadeSequence.h"

#include <gtest/gtest.h>

namespace facadeseq {
namespace {

// Steps per seed: the sanitizer build makes about a thousand calls a second.
constexpr long kSteps = 1500;

class FacadeSequenceTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(FacadeSequenceTest, EveryCallKeepsTheHeadersPromises)
{
    SequenceOptions options;
    options.seed = GetParam();
    options.steps = kSteps;
    const SequenceSummary s = runFacadeSequence(options);
    ASSERT_FALSE(s.failure) << describe(*s.failure);
    EXPECT_EQ(s.steps, kSteps);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, FacadeSequenceTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace facadeseq
