#pragma once
// What mask generation knows of one Patch, the blend mode that picks the stage composing
// it, and the two work bits the stages keep in the status bytes while they run.

#include "geometry/Boxes.h"
#include "image/PixelStatus.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

/// One Patch as the mask stages see it. Copying and assigning copy the mask view, never its
/// pixels: a Blitz++ assignment would write the other record's mask bytes into this
/// record's view, which is the client's mask of another Patch.
struct PatchBlendRecord {
    PatchBlendRecord() = default;
    PatchBlendRecord(const PatchBlendRecord&) = default;
    PatchBlendRecord& operator=(const PatchBlendRecord& other)
    {
        mask.reference(other.mask);
        box = other.box;
        isPreviewed = other.isPreviewed;
        blendRatio = other.blendRatio;
        isMembrane = other.isMembrane;
        membraneFraction = other.membraneFraction;
        isChoices = other.isChoices;
        choicesFirstFraction = other.choicesFirstFraction;
        choicesSecondFraction = other.choicesSecondFraction;
        return *this;
    }

    blitz::Array<std::uint8_t, 2> mask;   ///< non-zero inside; status coordinates; empty: the whole box
    IntBox box;                           ///< status coordinates
    std::uint8_t isPreviewed = 0;
    float blendRatio = 0.0f;              ///< 0..1, feeds the ratio plane
    std::uint8_t isMembrane = 0;
    float membraneFraction = 0.0f;        ///< sets the membrane model's sweep count
    std::uint8_t isChoices = 0;
    float choicesFirstFraction = 0.0f;
    float choicesSecondFraction = 0.0f;
};

/// The image-wide settings in the image-wide stage: no mask, ratio 0, no palette matting.
inline PatchBlendRecord defaultPatchBlendRecord() { return PatchBlendRecord{}; }

/// The values of the engine parameter "BlendMode"; each picks the stage that composes a
/// Patch. The stages run in ascending mode order, so a cell goes to the first that reaches it.
enum class BlendMode : int {
    Octaves = 0,    ///< "octaves": palette matting and edge blending, once per Patch
    Membrane = 1,   ///< "membrane": feathering with the membrane colour model, once per Patch
    Bp = 2,         ///< "bp": feathering with the pyramid colour model over the whole work box
};

/// Membrane wins over palette matting when a record sets both.
inline BlendMode blendModeOf(const PatchBlendRecord& record)
{
    if (record.isMembrane != 0)
        return BlendMode::Membrane;
    if (record.isChoices != 0)
        return BlendMode::Octaves;
    return BlendMode::Bp;
}

/// Every bit but the two work bits: ANDed into the work box on entry and on every exit.
inline constexpr std::uint8_t kNoWorkBits = static_cast<std::uint8_t>(~(kWorkBitStage | kWorkBitDone));

/// True for a cell the running stage must compose: 128 set and 64 clear.
inline bool isOpenForStage(std::uint8_t status)
{
    return (status & (kWorkBitStage | kWorkBitDone)) == kWorkBitStage;
}

/// Clears both work bits in every cell of the view (usually the status over the work box).
void clearWorkBits(blitz::Array<std::uint8_t, 2> view);

/// Ends a stage: every cell of the view with 128 becomes done (64 set, 128 clear).
void markStageCellsDone(blitz::Array<std::uint8_t, 2> view);

} // namespace sorvane
