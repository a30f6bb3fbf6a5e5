#pragma once
// A rows x columns image inside a frame with a ring of label 0, as the segment labels lay
// it out: values and labels by the same offset, the image box from frame row and column 1.

#include "segmentation/PixelFlood.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace sorvane::classification {

struct PixelFloodFrame {
    int rows, columns;
    std::vector<std::uint8_t> values;
    std::vector<std::int32_t> labels;

    PixelFloodFrame(int r, int c) : rows(r), columns(c), values(std::size_t(r + 2) * std::size_t(c + 2), 0)
    {
        labels.assign(values.size(), 0);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                labels[offset(i, j)] = -1;
    }
    std::ptrdiff_t stride() const { return columns + 2; }
    std::size_t offset(int i, int j) const { return std::size_t(i + 1) * std::size_t(stride()) + std::size_t(j + 1); }
    PixelFloodGrid grid(int tolerance) { return PixelFloodGrid{labels.data(), values.data(), 1, stride(), tolerance}; }
    /// Blobs of one value with noise: plateaus, ridges and isolated peaks, of distinctValues
    /// values spread over 0..255.
    static PixelFloodFrame blobs(int rows, int columns, int distinctValues, std::mt19937& random)
    {
        PixelFloodFrame f(rows, columns);
        std::uniform_int_distribution<int> value(0, distinctValues - 1), noise(0, 9);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const int blob = ((i / 7) * 31 + (j / 5) * 17) % distinctValues;
                const int v = noise(random) == 0 ? value(random) : blob;
                f.values[f.offset(i, j)] = static_cast<std::uint8_t>(v * (255 / std::max(distinctValues - 1, 1)));
            }
        return f;
    }
    /// Every unlabelled pixel by decreasing value, equal values in storage order.
    SeedList<std::uint32_t> seeds() const
    {
        std::vector<std::uint32_t> order;
        for (std::size_t n = 0; n < labels.size(); ++n)
            if (labels[n] == -1)
                order.push_back(static_cast<std::uint32_t>(n));
        std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return values[a] > values[b]; });
        return SeedList<std::uint32_t>(order.begin(), order.end());
    }
};

} // namespace sorvane::classification
