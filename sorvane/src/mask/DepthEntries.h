#pragma once
// The per-depth entry points of mask generation, looked up by pixel traits: a stage that is
// written once over Px calls the next stage through the named instance of its depth
// (generateMask8, maskKernel16, featherCore32768, ...), so each named instance is the
// one way into its depth. Included by the callers' source files only.

#include "image/PixelViews.h"
#include "mask/EdgeBlending.h"
#include "mask/Feathering.h"
#include "mask/ForcedEdgeBands.h"
#include "mask/MaskDriver.h"
#include "mask/MaskPipeline.h"

namespace sorvane {

template <class Px>
struct DepthEntries;

template <>
struct DepthEntries<Rgba8> {
    static constexpr auto generateMask = &generateMask8;
    static constexpr auto maskKernel = &maskKernel8;
    static constexpr auto blendEdges = &dravik::matting::blendEdges8;
    static constexpr auto featherCore = &featherCore8;
    static constexpr auto forcedEdgeBands = &forcedEdgeBands8;
};

template <>
struct DepthEntries<Rgba16> {
    static constexpr auto generateMask = &generateMask16;
    static constexpr auto maskKernel = &maskKernel16;
    static constexpr auto blendEdges = &dravik::matting::blendEdges16;
    static constexpr auto featherCore = &featherCore16;
    static constexpr auto forcedEdgeBands = &forcedEdgeBands16;
};

template <>
struct DepthEntries<Rgba32768> {
    static constexpr auto generateMask = &generateMask32768;
    static constexpr auto maskKernel = &maskKernel32768;
    static constexpr auto blendEdges = &dravik::matting::blendEdges32768;
    static constexpr auto featherCore = &featherCore32768;
    static constexpr auto forcedEdgeBands = &forcedEdgeBands32768;
};

} // namespace sorvane
