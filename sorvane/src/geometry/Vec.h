#pragma once
// A fixed-size run of N values held in place, for array elements that carry one value per
// feature plane.

#include <array>
#include <cstddef>

namespace dravik::utility {

template <class T, std::size_t N>
using Vec = std::array<T, N>;

} // namespace dravik::utility
