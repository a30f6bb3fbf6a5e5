/*
 * Holds the edge options of one scope, moves them to and from project maps and converts them to
 * the engine's numbers. kOptionKeys drives both loading and saving, so the two agree on keys,
 * while the bulk operations and queries run over values_. widthInImageCoords is in neither list:
 * it is stored and copied by hand, and applying, reverting or saving leaves it alone.
 */
#include "model/EDOs.h"

#include <QtMath>

#include <algorithm>

namespace {

// The member pointer lets one static table serve every EDOs object. A new option needs an entry
// here, in values_ and in copyValues.
struct OptionKey {
    const char* key;
    KwValue<int> EDOs::*value;
    int lowest;
    int highest;
};

constexpr OptionKey kOptionKeys[] = {
    {"sensitivity_", &EDOs::sensitivity, EDOs::kMinSensitivity, EDOs::kMaxSensitivity},
    {"width_", &EDOs::width, EDOs::kMinWidth, EDOs::kMaxWidth},
    {"texture_", &EDOs::texture, EDOs::kMinChoice, EDOs::kMaxChoice},
    {"contrast_", &EDOs::contrast, EDOs::kMinChoice, EDOs::kMaxChoice},
};

constexpr auto kWidthInImageCoordsKey = "widthInImageCoords_";

} // namespace

EDOs::EDOs() = default;

EDOs::EDOs(const QVariantMap& map)
{
    for (const OptionKey& option : kOptionKeys)
        kwValueFromVariant(map.value(option.key), option.lowest, option.highest, &(this->*option.value));
    widthInImageCoords = map.value(kWidthInImageCoordsKey, -1).toInt();
}

EDOs::~EDOs() = default;

QVariantMap EDOs::toVariant() const
{
    QVariantMap map;
    for (const OptionKey& option : kOptionKeys)
        map.insert(option.key, kwValueToVariant(this->*option.value));
    map.insert(kWidthInImageCoordsKey, widthInImageCoords);
    return map;
}

void EDOs::applyAll()
{
    forEachValue(&KwValueB::apply);
}

void EDOs::revertAll()
{
    forEachValue(&KwValueB::revert);
}

void EDOs::saveAll()
{
    forEachValue(&KwValueB::save);
}

void EDOs::restoreSavedAll()
{
    forEachValue(&KwValueB::restoreSaved);
}

void EDOs::setDefaultsAll()
{
    forEachValue(&KwValueB::setDefault);
}

void EDOs::forEachValue(void (KwValueB::*operation)())
{
    for (KwValueB* value : values_)
        (value->*operation)();
}

bool EDOs::anyValue(bool (KwValueB::*query)() const) const
{
    return std::any_of(values_.begin(), values_.end(), [query](const KwValueB* value) { return (value->*query)(); });
}

bool EDOs::anyEdited() const
{
    return anyValue(&KwValueB::isEdited);
}

bool EDOs::anyNonDefault() const
{
    return anyValue(&KwValueB::isNonDefault);
}

void EDOs::copyValues(const EDOs& other)
{
    // Copied field by field; values_ is left out because its pointers must keep pointing at this
    // object's own members.
    sensitivity = other.sensitivity;
    width = other.width;
    texture = other.texture;
    contrast = other.contrast;
    widthInImageCoords = other.widthInImageCoords;
}

void EDOs::beginSession(int sensitivityDefault, int widthDefault, int contrastDefault, int textureDefault,
                        bool resetCurrent)
{
    // Defaults are set first because setDefaultsAll makes them current. Note that contrast
    // precedes texture in the parameters, unlike in values_.
    sensitivity.defaultValue = sensitivityDefault;
    width.defaultValue = widthDefault;
    contrast.defaultValue = contrastDefault;
    texture.defaultValue = textureDefault;
    if (resetCurrent)
        setDefaultsAll();
    applyAll();
    saveAll();
}

float EDOs::toleranceOf(int sensitivity)
{
    // Sensitivity 1 gives 0, 50 gives 49/99 or about 0.495, and 100 gives 1.
    return float((sensitivity - 1) * kSensitivityScale / 99.0);
}

int EDOs::sensitivityOf(float tolerance)
{
    // Inverts toleranceOf: 0.495 gives 50 again. A tolerance outside 0..1 is clamped, so 1.2 gives
    // 100 rather than 120.
    return std::clamp(qRound(tolerance / kSensitivityScale * 99.0 + 1.0), kMinSensitivity, kMaxSensitivity);
}

int EDOs::contrastAndTextureOf(int contrast, int texture)
{
    // Contrast 2 with texture 1 gives 0x102. The masks stop a negative or large value from
    // spilling into the other byte.
    return (contrast & 0xff) | (texture & 0xff) << 8;
}
