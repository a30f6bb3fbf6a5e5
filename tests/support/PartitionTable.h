#pragma once
// Engine tests and benchmarks: a stand-in for the watershed's level table that the region
// partition reads (an unordered map with try_emplace, a key indexable 0..5, bins with label
// and count), so a partition can be built over hand-made levels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tessaro::testsupport {

struct PartitionBin {
    std::int32_t label = -1;
    std::int32_t count = 0;
};
using PartitionKey = std::array<std::uint8_t, 6>;
struct PartitionKeyHash {
    std::size_t operator()(const PartitionKey& k) const
    {
        return ((((std::uint32_t(k[5]) << 16) ^ k[4]) << 4) ^ (k[0] + 256u * k[1] + 65536u * k[2] + 16777216u * k[3]));
    }
};
using PartitionTable = std::unordered_map<PartitionKey, PartitionBin, PartitionKeyHash>;

} // namespace tessaro::testsupport
