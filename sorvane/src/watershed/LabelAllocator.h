#pragma once

#include <cstdint>

namespace sorvane {

/// Hands out cluster labels 0, 1, 2, ... in order; once the count has passed the largest
/// label, every further cluster shares the largest label. The count keeps growing over the
/// allocator's life, so a later flood continues the numbering of the earlier ones.
struct LabelAllocator {
    std::int32_t largestLabel = 2147483646;
    std::int32_t count = 0;

    std::int32_t allocate()
    {
        if (count <= largestLabel && count != INT32_MAX)
            return count++;
        return largestLabel;
    }
};

} // namespace sorvane
