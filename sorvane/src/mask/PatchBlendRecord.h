#pragma once
// The blend settings of one Patch as mask generation's stages read them. Copying a record
// copies the mask view, not its pixels.

#include "core/Boxes.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

struct PatchBlendRecord {
    blitz::Array<std::uint8_t, 2> mask;   ///< non-zero inside the Patch, status coordinates; may be empty
    IntBox box;                           ///< the Patch's box in status coordinates
    std::uint8_t isPreviewed = 0;
    float blendRatio = 0.0f;              ///< 0..1
    std::uint8_t isMembrane = 0;
    float membraneFraction = 0.0f;
    std::uint8_t isChoices = 0;           ///< the Patch uses palette matting
    float choicesFirstFraction = 0.0f;    ///< Keep palette size, 0..1
    float choicesSecondFraction = 0.0f;   ///< Delete palette size, 0..1
};

} // namespace sorvane
