#pragma once
// A fake host over one generated layer and the exchange reading from it, with the image
// pixel each host pixel must become (the fake colour-space suite inverts C, M and Y).

#include "FakeHost.h"
#include "HostImageExchange.h"
#include "HostInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace exchangetest {

using testhost::FakeHost;
using testhost::HostOptions;
using testhost::Layer;
using testhost::LayerRecipe;

inline bool isCmyk(std::int16_t mode)
{
    return mode == kHostModeCMYK || mode == kHostModeCMYK64;
}

inline bool is16(std::int16_t mode)
{
    return mode == kHostModeRGB48 || mode == kHostModeCMYK64;
}

/// The image pixel (blue, green, red, alpha) host pixel (x, y) of layer becomes.
inline std::array<std::uint32_t, 4> expectedPixel(const Layer& layer, int x, int y)
{
    const std::uint32_t max = layer.maxValue();
    std::array<std::uint32_t, 3> rgb{};
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t c = layer.component(x, y, k);
        rgb[k] = isCmyk(layer.recipe().mode) ? max - c : c;
    }
    return {rgb[2], rgb[1], rgb[0], layer.component(x, y, layer.planes() - 1)};
}

/// Channel k of pixel (x, y) of a view of either depth.
template <class Channel>
std::uint32_t channel(const RgbaView<Channel>& view, int x, int y, int k)
{
    return view.row(y)[4 * x + k];
}

struct Exchange {
    explicit Exchange(const LayerRecipe& recipe, HostOptions options = {})
        : host(std::make_unique<FakeHost>(recipe, options))
    {
        exchange.useFilterRecord(&host->record());
    }

    /// Counts the pixels of the exchange's input image (of the layer's depth) that differ
    /// from expectedPixel; -1 when there is no image of the layer's size.
    template <class Channel>
    long long mismatches(const RgbaView<Channel>& view) const
    {
        const Layer& layer = host->layer();
        if (view.empty() || view.width != layer.recipe().width || view.height != layer.recipe().height)
            return -1;
        long long wrong = 0;
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x) {
                const auto want = expectedPixel(layer, x, y);
                for (int k = 0; k < 4; ++k)
                    wrong += channel(view, x, y, k) != want[k];
            }
        return wrong;
    }
    long long inputMismatches()
    {
        return is16(host->layer().recipe().mode) ? mismatches(exchange.input16())
                                               : mismatches(exchange.input8());
    }

    std::unique_ptr<FakeHost> host;
    hostplugin::HostImageExchange exchange;
};

/// Inverts the output image's colours and gives its alpha the pattern (7x + 3y) mod (max + 1).
template <class Channel>
void invertColoursAndPatternAlpha(const RgbaView<Channel>& view, std::uint32_t max)
{
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            Channel* p = view.row(y) + 4 * x;
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<Channel>(max - p[k]);
            p[3] = static_cast<Channel>((7 * x + 3 * y) % (max + 1));
        }
}

inline void changeOutput(Exchange& x)
{
    const std::uint32_t max = x.host->layer().maxValue();
    if (is16(x.host->layer().recipe().mode))
        invertColoursAndPatternAlpha(x.exchange.output16(), max);
    else
        invertColoursAndPatternAlpha(x.exchange.output8(), max);
}

} // namespace exchangetest
