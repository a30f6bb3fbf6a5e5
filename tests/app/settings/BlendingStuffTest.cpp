/*
 * Checks the blend settings as a value: their defaults, copying, conversion to and from a variant
 * map, and the comparison that tells whether stored settings are out of date. The map is the
 * common thread, since toVariant makes it, the constructor restores from it and
 * blendSettingsDiffer compares it with live settings. Colours sit in separate override objects
 * behind pointers, so the tests change them through a scripted dialog and check that copies do not
 * share them.
 */
#include "settings/SettingsTestSupport.h"

#include "model/BlendingStuff.h"

#include <QBuffer>
#include <QDataStream>

#include <limits>

namespace blending_stuff_test {

using namespace settingstest;

namespace {

// Project files keep their variants at data stream version 10 (the Qt 4.4 format).
QVariantMap throughProjectStream(const QVariantMap& map)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_4);
        out << QVariant(map);
    }
    QDataStream in(bytes);
    // The reader must use the writer's version, because QDataStream lays out variants differently
    // from one version to another.
    in.setVersion(QDataStream::Qt_4_4);
    QVariant read;
    in >> read;
    return read.toMap();
}

class BlendingStuffTest : public SettingsTest {
protected:
    // Answers the colour dialog that chooseThroughDialog goes through, so a test can pick a colour
    // without a user.
    ScriptedPrompter prompter;
};

// The floats are compared exactly, against literals with the f suffix; 0.2 as a double would not
// equal the stored 0.2f.
TEST_F(BlendingStuffTest, DefaultsHold)
{
    const BlendingStuff stuff;
    EXPECT_EQ(stuff.autoBlueWidthF_, 0.75f);
    EXPECT_EQ(stuff.blendRatioF_, 0.2f);
    EXPECT_FALSE(stuff.isPatchBlendRatioTrackingImage_);
    EXPECT_EQ(stuff.feather_, 5);
    EXPECT_FALSE(stuff.isChoices_);
    EXPECT_EQ(stuff.choices1F_, 0.5f);
    EXPECT_EQ(stuff.choices2F_, 0.5f);
    EXPECT_FALSE(stuff.isMembrane_);
    EXPECT_EQ(stuff.membrane1F_, 0.5f);
    EXPECT_FALSE(stuff.isUniformBg_);
    EXPECT_FALSE(stuff.fgChecked_);
    EXPECT_FALSE(stuff.bgChecked_);
    EXPECT_EQ(stuff.fgOverride_->color(), QColor(255, 255, 255));
    EXPECT_EQ(stuff.bgOverride_->color(), QColor(0, 0, 0));
}

TEST_F(BlendingStuffTest, CopiesHaveTheirOwnColours)
{
    BlendingStuff original;
    original.blendRatioF_ = 0.375f;
    chooseThroughDialog(prompter, *original.fgOverride_, QColor(1, 2, 3));

    BlendingStuff copy(original);
    BlendingStuff assigned;
    assigned = original;
    for (BlendingStuff* other : {&copy, &assigned}) {
        EXPECT_NE(other->fgOverride_.get(), original.fgOverride_.get());
        EXPECT_NE(other->bgOverride_.get(), original.bgOverride_.get());
        // Equality is checked before the copies are recoloured. The original's colours are checked
        // after the loop, where a shared override object would show up as 9, 9, 9 or 8, 8, 8.
        EXPECT_EQ(other->toVariant(), original.toVariant());
        chooseThroughDialog(prompter, *other->fgOverride_, QColor(9, 9, 9));
        chooseThroughDialog(prompter, *other->bgOverride_, QColor(8, 8, 8));
    }
    EXPECT_EQ(original.fgOverride_->color(), QColor(1, 2, 3));
    EXPECT_EQ(original.bgOverride_->color(), QColor(0, 0, 0));
    EXPECT_EQ(copy.blendRatioF_, 0.375f);
}

TEST_F(BlendingStuffTest, MapKeepsFloatsAsDoublesAndRoundTripsThroughAProjectStream)
{
    BlendingStuff stuff;
    stuff.autoBlueWidthF_ = 0.15f;
    stuff.blendRatioF_ = 0.2f;
    stuff.isPatchBlendRatioTrackingImage_ = true;
    stuff.feather_ = 7;
    stuff.isChoices_ = true;
    // 1/99 has no exact binary form. Widening a float to double loses nothing, so narrowing it
    // again must give the same float, and the check after the round trip needs no tolerance.
    stuff.choices1F_ = 1.0f / 99;
    stuff.membrane1F_ = 0.3f;
    stuff.bgChecked_ = true;
    chooseThroughDialog(prompter, *stuff.bgOverride_, QColor(40, 50, 60, 70));

    const QVariantMap map = stuff.toVariant();
    // One key for each of the fourteen fields checked in DefaultsHold; a field added to or dropped
    // from the map changes this count.
    EXPECT_EQ(map.size(), 14);
    for (const char* key : {"autoBlueWidthF_", "blendRatioF_", "choices1F_", "choices2F_", "membrane1F_"})
        EXPECT_EQ(map.value(key).typeId(), QMetaType::Double) << key;
    EXPECT_EQ(map.value("feather_").typeId(), QMetaType::Int);
    EXPECT_EQ(map.value("isChoices_").typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value("bgOverride_").toMap().value("keyname_").toString(), "Background Override");

    const QVariantMap streamed = throughProjectStream(map);
    EXPECT_EQ(streamed, map);
    const BlendingStuff restored(streamed);
    EXPECT_EQ(restored.choices1F_, 1.0f / 99);
    EXPECT_EQ(restored.membrane1F_, 0.3f);
    EXPECT_EQ(restored.bgOverride_->color(), QColor(40, 50, 60, 70));
    EXPECT_EQ(restored.toVariant(), map);
    EXPECT_FALSE(blendSettingsDiffer(streamed, restored));
}

TEST_F(BlendingStuffTest, BadOrMissingValuesRestoreWithoutHarm)
{
    QVariantMap map = BlendingStuff().toVariant();
    // Numbers that are not finite, or are too large for a float (1e300 against a limit of about
    // 3.4e38), fall back to the field's default, here 0.2 or 0.5.
    map["blendRatioF_"] = std::numeric_limits<double>::quiet_NaN();
    map["choices1F_"] = std::numeric_limits<double>::infinity();
    map["choices2F_"] = 1e300;   // beyond single precision
    map["membrane1F_"] = "half";
    map["fgOverride_"] = QVariantMap{{"keyname_", "Foreground Override"}};
    map.remove("bgOverride_");
    // The default of 5 is not used for a missing feather: it restores as 0, unlike the
    // out-of-range floats above.
    map.remove("feather_");
    const BlendingStuff restored(map);
    EXPECT_EQ(restored.blendRatioF_, 0.2f);
    EXPECT_EQ(restored.choices1F_, 0.5f);
    EXPECT_EQ(restored.choices2F_, 0.5f);
    EXPECT_EQ(restored.membrane1F_, 0.0f);   // an unreadable number is the variant's 0
    EXPECT_EQ(restored.feather_, 0);         // a missing key is the variant's default
    EXPECT_EQ(restored.fgOverride_->color(), QColor(255, 255, 255));
    EXPECT_EQ(restored.bgOverride_->keyName(), "Background Override");
    EXPECT_EQ(restored.bgOverride_->color(), QColor(0, 0, 0));
}

TEST_F(BlendingStuffTest, SettingsDifferWhenNothingIsStoredOrAnythingChanged)
{
    BlendingStuff stuff;
    EXPECT_TRUE(blendSettingsDiffer(QVariantMap(), stuff));
    const QVariantMap stored = stuff.toVariant();
    EXPECT_FALSE(blendSettingsDiffer(stored, stuff));
    // The copy holds other colour objects than the original, so this passes only if colours are
    // compared by value.
    EXPECT_FALSE(blendSettingsDiffer(stored, BlendingStuff(stuff)));

    stuff.blendRatioF_ = 0.25f;
    EXPECT_TRUE(blendSettingsDiffer(stored, stuff));
    // Putting the old value back makes the settings equal again, so the result depends on present
    // values and not on whether something was ever changed.
    stuff.blendRatioF_ = 0.2f;
    EXPECT_FALSE(blendSettingsDiffer(stored, stuff));
    // One step of blue away from the default white, the smallest change in an 8-bit channel, must
    // be enough to count as different.
    chooseThroughDialog(prompter, *stuff.fgOverride_, QColor(255, 255, 254));
    EXPECT_TRUE(blendSettingsDiffer(stored, stuff));
}

} // namespace

} // namespace blending_stuff_test
