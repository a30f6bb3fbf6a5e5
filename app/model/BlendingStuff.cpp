/*
 * Turns blend settings into a variant map and back, and uses that same map for copying and
 * comparing. The map constructor reads the keys that toVariant writes, the copy constructor chains
 * the two, and copy assignment moves such a copy in. A new field therefore has to be added to both
 * sides, or copies silently lose it. Both public constructors fill the two override colours, and
 * toVariant dereferences them unchecked, so an object that has been moved from must not be copied
 * or serialised until it is assigned again.
 */
#include "model/BlendingStuff.h"

#include <cmath>
#include <limits>

namespace {

std::unique_ptr<KwColor> foregroundOverride()
{
    return std::make_unique<KwColor>("Foreground Override", KwColor::tr("Foreground Override"), 0,
                                     QColor(255, 255, 255));
}

std::unique_ptr<KwColor> backgroundOverride()
{
    return std::make_unique<KwColor>("Background Override", KwColor::tr("Background Override"), 0,
                                     QColor(0, 0, 0));
}

// A value that is not a map converts to an empty one, whose "qColor_" gives an invalid colour, so
// absent and malformed entries both end at the fallback. The caller builds the fallback
// beforehand, and it is destroyed if the stored colour is used.
std::unique_ptr<KwColor> restoredColour(const QVariant& value, std::unique_ptr<KwColor> fallback)
{
    const QVariantMap map = value.toMap();
    if (!map.value("qColor_").value<QColor>().isValid())
        return fallback;
    return std::make_unique<KwColor>(map);
}

// Floats travel as doubles; a stored value that is no finite single-precision number would
// reach the panels' position arithmetic, so it gives the default instead.
float restoredFloat(const QVariantMap& map, const char* key, float fallback)
{
    const double value = map.value(key).toDouble();
    // The range is tested before the cast: 1e39 is finite as a double but exceeds the float
    // maximum of about 3.4e38.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return fallback;
    return float(value);
}

} // namespace

BlendingStuff::BlendingStuff()
    : fgOverride_(foregroundOverride()), bgOverride_(backgroundOverride())
{
}

BlendingStuff::BlendingStuff(const QVariantMap& map)
    : autoBlueWidthF_(restoredFloat(map, "autoBlueWidthF_", 0.75f)),
      blendRatioF_(restoredFloat(map, "blendRatioF_", 0.2f)),
      isPatchBlendRatioTrackingImage_(map.value("isPatchBlendRatioTrackingImage_").toBool()),
      feather_(map.value("feather_").toInt()),
      isChoices_(map.value("isChoices_").toBool()),
      choices1F_(restoredFloat(map, "choices1F_", 0.5f)),
      choices2F_(restoredFloat(map, "choices2F_", 0.5f)),
      isMembrane_(map.value("isMembrane_").toBool()),
      membrane1F_(restoredFloat(map, "membrane1F_", 0.5f)),
      isUniformBg_(map.value("isUniformBg_").toBool()),
      fgChecked_(map.value("fgChecked_").toBool()),
      fgOverride_(restoredColour(map.value("fgOverride_"), foregroundOverride())),
      bgChecked_(map.value("bgChecked_").toBool()),
      bgOverride_(restoredColour(map.value("bgOverride_"), backgroundOverride()))
{
}

// A copy is the restore of the original's map: plain values exactly (floats survive the
// trip through double), colours as new objects whose committed colour is the current one.
BlendingStuff::BlendingStuff(const BlendingStuff& other)
    : BlendingStuff(other.toVariant())
{
}

BlendingStuff& BlendingStuff::operator=(const BlendingStuff& other)
{
    // The temporary selects the defaulted move assignment, so this does not call itself. The move
    // destroys the old colour objects, so raw pointers to them dangle afterwards; self-assignment
    // skips that and keeps them.
    if (this != &other)
        *this = BlendingStuff(other);
    return *this;
}

BlendingStuff::~BlendingStuff() = default;

QVariantMap BlendingStuff::toVariant() const
{
    QVariantMap map;
    map.insert("autoBlueWidthF_", double(autoBlueWidthF_));
    map.insert("blendRatioF_", double(blendRatioF_));
    map.insert("isPatchBlendRatioTrackingImage_", isPatchBlendRatioTrackingImage_);
    map.insert("feather_", feather_);
    map.insert("isChoices_", isChoices_);
    map.insert("choices1F_", double(choices1F_));
    map.insert("choices2F_", double(choices2F_));
    map.insert("isMembrane_", isMembrane_);
    map.insert("membrane1F_", double(membrane1F_));
    map.insert("isUniformBg_", isUniformBg_);
    map.insert("fgChecked_", fgChecked_);
    map.insert("fgOverride_", fgOverride_->toVariant());
    map.insert("bgChecked_", bgChecked_);
    map.insert("bgOverride_", bgOverride_->toVariant());
    return map;
}

bool blendSettingsDiffer(const QVariantMap& stored, const BlendingStuff& current)
{
    // Whole maps are compared, so a stored map with a missing or additional key differs even if
    // the shared values agree.
    return stored.isEmpty() || stored != current.toVariant();
}
