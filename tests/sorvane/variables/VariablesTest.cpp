/*
 * Exercises the parameter registry `Variables` and the functions that carry its values to and from
 * an `SvSession` record. A variable keeps a stored value and reports another one derived from it
 * by truncation, clamping or other variables, so the tests check the two apart. Most tests build
 * their own registry, move values by fraction, by stored value or through the bridge, and then
 * read value, text and changed flag. Commit sets the base that revert returns to, and texts in the
 * public records are compared after a refresh or a bridge call.
 */
#include "variables/EdgeDetectionBridge.h"
#include "variables/Variables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace sorvane {
namespace {

// The range and stored value of a registered variable, whatever its class; logarithmic
// ranges are given back as the range itself, not its logarithms.
struct VariableShape {
    // `stored` is in the units of the plain range in both cases: only the limits of a logarithmic
    // variable need exponentiating.
    double min, max, stored;
};

// Tries one pairing of reported type T and stored type U. Returns false and leaves `out` untouched
// when the object is neither class, so calls can be chained with ||.
template <class T, class U>
bool shapeAs(VariableBase& v, VariableShape& out)
{
    // Logarithmic scales are looked up for float storage only, so the integer-stored pairing never
    // names `VarLogScale` with an int.
    if constexpr (std::is_same_v<U, float>) {
        if (auto* log = dynamic_cast<VarLogScale<T, U>*>(&v)) {
            out = {std::exp(double(log->minimum())), std::exp(double(log->maximum())), double(log->stored())};
            return true;
        }
    }
    // Reached only after the logarithmic cast has failed, so an object that matched both casts
    // would be given as logarithmic.
    if (auto* lin = dynamic_cast<VarScaled<T, U>*>(&v)) {
        out = {double(lin->minimum()), double(lin->maximum()), double(lin->stored())};
        return true;
    }
    return false;
}

// Tries the pairings of reported and stored type that the tests expect. A class outside them
// records a failure and yields zeros, which lets the calling loop go on to the next variable.
VariableShape shapeOf(VariableBase& v)
{
    VariableShape s{};
    if (shapeAs<float, float>(v, s) || shapeAs<int, float>(v, s) || shapeAs<int, int>(v, s))
        return s;
    ADD_FAILURE() << "unexpected variable class";
    return s;
}

// Reads the value through the base for its reported type, whatever the storage. Both float and int
// convert to double without loss, so the callers can compare them with one tolerance.
double reported(VariableBase& v)
{
    if (auto* f = dynamic_cast<VariableBaseT<float>*>(&v))
        return f->value();
    if (auto* i = dynamic_cast<VariableBaseT<int>*>(&v))
        return i->value();
    ADD_FAILURE() << "unexpected value type";
    return 0;
}

TEST(Variables, RegisteredNamesRangesAndDefaultsInOrder)
{
    struct Case {
        const char* name;
        double min, max, stored, value;   // value as reported with the 1024-pixel defaults
    };
    const Case cases[] = {
        {"imageTol", 1, 4, 2.0279188, 2.0279188},   // 4^0.51
        {"inFocusEdgeWidth", 1, 32, 2.8284271, 2},
        {"edgeContrast", 0, 2, 1, 1},
        {"textureFilter", 0, 2, 1, 1},
        {"interpolation", 0, 3, 0, 0},
        {"#resolution", 1, 5.656854, 1, 3},   // ceil(2 x 1 x 2^0.5)
        {"#texture", 0.9, 8, 1, 2},           // ceil(2 x 1 x 2^0.5) - 1
        {"#colourBits", 0, 8, 4, 4},
        {"#maxBits", 0, 11, 7, 7},
        {"featureTol", 1, 2, 1.0499999523, 1.0499999523},
        {"focus", 0, 4, 0, 0},
        {"overlap", 0, 3, 1, 1},
        {"t%", 0, 0.5, 0.1666666716, 0.1666666716},
        {"b-smooth", 0, 100, 5, 5},
        {"b-careful", 0, 50, 16, 16},
        {"b-greedy", 0, 50, 8, 8},
        {"v-mdPt", 0, 10, 5, 5},
        {"v-smplf", 0, 2, 0.6000000238, 0.6000000238},
        {"v-smth", 0, 2, 0.4000000060, 0.4000000060},
        {"BlendMode", 0, 2, 2, 2},
        {"fg sampling", 0, 1, 1, 1},
        {"bg sampling", 0, 1, 1, 1},
    };
    Variables vars;
    // Must be an ASSERT: the loop below indexes `cases` by the registry's count and would run past
    // the table if the registry held more.
    ASSERT_EQ(vars.count(), int(std::size(cases)));
    for (int i = 0; i < vars.count(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(vars.publicRecord(i).name, c.name);
        EXPECT_EQ(vars.indexOf(c.name), i);
        VariableBase& v = vars.at(i);
        EXPECT_EQ(&vars.variable(c.name), &v);
        // Registered variables point back to their registry; the unregistered `keepLose` is
        // checked for a null pointer below.
        EXPECT_EQ(v.registry(), &vars);
        const VariableShape s = shapeOf(v);
        EXPECT_NEAR(s.min, c.min, 1e-6);
        EXPECT_NEAR(s.max, c.max, 1e-6);
        EXPECT_NEAR(s.stored, c.stored, 1e-6);
        EXPECT_NEAR(reported(v), c.value, 1e-6);
        EXPECT_FALSE(v.changed());   // construction commits
    }
    EXPECT_FLOAT_EQ(vars.publicRecord(0).fraction, 0.51f);
    // The limit of a logarithmic variable is itself a logarithm, which is why `shapeAs` applies
    // exp before comparing with 0.9.
    EXPECT_FLOAT_EQ(vars.texture.minimum(), std::log(0.9f));
    // The unregistered members hold 0 and are reached by no name.
    EXPECT_EQ(vars.keepLose.value(), 0);
    EXPECT_EQ(vars.channels[2].value(), 0ul);
    EXPECT_EQ(vars.channels[1].words().at(3), "both");
    EXPECT_EQ(vars.keepLose.registry(), nullptr);
}

// The value is minimum + floor(fraction x span + 0.5). Over 0..2, 0.24 gives floor(0.98) = 0 and
// 0.25 gives floor(1.0) = 1. For -0.5 the floor of -0.5 is -1, where truncation would give 0.
TEST(Variables, IntegerFractionRoundsHalfUpAndIsNotClamped)
{
    struct Case {
        float f;
        int expected;
    };
    const Case cases[] = {
        {0.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.5f, 1}, {0.74f, 1}, {0.75f, 2}, {1.0f, 2},
        {1.5f, 3}, {-0.5f, -1},   // outside the range on purpose: the caller clamps
        {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, INT_MAX}, {-1e30f, INT_MIN},
    };
    // One object serves all rows, so each call must replace the value outright. The NaN row
    // follows one that left -1, so its 0 is not a value kept from before.
    VarScaled<int, int> v(0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        v.setFraction(c.f);
        EXPECT_EQ(v.value(), c.expected);
    }
    v.setStored(1);
    EXPECT_FLOAT_EQ(v.fraction(), 0.5f);

    VarScaled<int, int> shifted(10, 20);
    shifted.setFraction(0.35f);   // 3.5 + 0.5 floored
    EXPECT_EQ(shifted.value(), 14);
    // Rounding is not undone on the way back: 0.35 became 14, and (14 - 10) / 10 is 0.4.
    EXPECT_FLOAT_EQ(shifted.fraction(), 0.4f);
}

// The stored width is 2.8284271 x larger side / 1024, held to 2..32. A side of 4000 gives
// 2.8284271 x 3.90625 = 11.0485, while 100 gives 0.28 and is raised to 2.
TEST(Variables, InFocusEdgeWidthFollowsTheLargerSide)
{
    struct Case {
        int width, height;
        float stored;
        int value;
    };
    const Case cases[] = {
        {100, 80, 2.0f, 2},             // raised to 2
        {1024, 1024, 2.8284271f, 2},    // reported truncated
        {4000, 3000, 11.048543f, 11},
        {3000, 4000, 11.048543f, 11},
        {20000, 100, 32.0f, 32},        // lowered to 32
        {0, 0, 2.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        Variables vars;
        SvSession record{};
        resetVariablesForImage(vars, record, c.width, c.height);
        EXPECT_FLOAT_EQ(vars.inFocusEdgeWidth.stored(), c.stored);
        EXPECT_EQ(vars.inFocusEdgeWidth.value(), c.value);
        // The record receives the truncated integer, not the stored float.
        EXPECT_EQ(record.edgeWidth, c.value);
        EXPECT_FLOAT_EQ(record.edgeTolerance, 0.49f);
        // Contrast sits in the low byte and the texture filter in the next one, so 0x0101 is
        // medium for both.
        EXPECT_EQ(record.contrastAndTexture, 0x0101);
    }
}

TEST(Variables, DerivedValuesFollowTheirInputs)
{
    Variables vars;
    struct Case {
        int stored, contrast, bits;
    };
    // Both variables report stored + 1 - contrast, held to 0..8: 4 with contrast 2 gives 3, and 8
    // with contrast 0 would give 9 but stays at 8. The limit of 8 also holds for `maxBits`, whose
    // stored range goes up to 11.
    const Case cases[] = {
        {4, 2, 3}, {4, 0, 5}, {4, 1, 4}, {8, 0, 8} /* not 9 */, {0, 2, 0} /* not -1 */, {11, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stored << " contrast " << c.contrast);
        vars.colourBits.setStored(c.stored);
        vars.maxBits.setStored(c.stored);
        vars.edgeContrast.setStored(c.contrast);
        EXPECT_EQ(vars.colourBits.value(), c.bits);
        EXPECT_EQ(vars.maxBits.value(), c.bits);
    }

    // Spacing and smoothing scale with the edge width and the texture filter.
    vars.inFocusEdgeWidth.setStored(11.05f);   // reports 11
    // The filter enters as a power of two: exponent filter / 2 for `resolution` and filter - 1/2
    // for `texture`. Filter 2 therefore gives factors 2 and 2^1.5, and 11 x 2^1.5 = 31.1 rounds up
    // to 32, less 1 is 31.
    vars.textureFilter.setStored(2);
    EXPECT_EQ(vars.resolution.value(), 22.0f);   // ceil(11 x 1 x 2)
    EXPECT_EQ(vars.texture.value(), 31);         // ceil(11 x 1 x 2^1.5) - 1
    vars.textureFilter.setStored(0);
    vars.inFocusEdgeWidth.setStored(2.0f);
    EXPECT_EQ(vars.resolution.value(), 2.0f);    // ceil(2) = 2, the floor
    EXPECT_EQ(vars.texture.value(), 1);          // ceil(1.414) - 1 = 1, the floor
    // A stored value below 1 switches the variable off. The formula alone would still give ceil(2
    // x 0.95 x 0.707) - 1 = 1, so the 0 comes from the switch.
    vars.texture.setStored(0.95f);
    EXPECT_EQ(vars.texture.value(), 0);
}

TEST(Variables, TextsShowWordsChangesAndOff)
{
    Variables vars;
    vars.refreshDisplay();
    const int contrast = vars.indexOf("edgeContrast");
    const int texture = vars.indexOf("#texture");
    EXPECT_STREQ(vars.publicRecord(contrast).display, "1=medium");
    EXPECT_STREQ(vars.publicRecord(vars.indexOf("textureFilter")).display, "1=medium");
    EXPECT_STREQ(vars.publicRecord(vars.indexOf("BlendMode")).display, "2=bp");
    EXPECT_STREQ(vars.publicRecord(texture).display, "3");   // one more than its value 2
    EXPECT_STREQ(vars.publicRecord(vars.indexOf("featureTol")).display, "1.05");
    EXPECT_STREQ(vars.publicRecord(vars.indexOf("inFocusEdgeWidth")).display, "2");

    vars.setFraction(1.0f, "edgeContrast");
    vars.edgeContrast.setStored(2);
    vars.texture.setStored(0.95f);
    vars.refreshDisplay();
    // The star marks a value that differs from the committed one, here 2 against the default 1.
    EXPECT_STREQ(vars.publicRecord(contrast).display, "2=high*");
    EXPECT_STREQ(vars.publicRecord(texture).display, "Off*");
    EXPECT_EQ(vars.displayText(contrast), "2=high*");

    // `setStored` does not clamp: 7 lies outside 0..2 and is kept, and the text falls back to the
    // bare number.
    vars.edgeContrast.setStored(7);   // no word for 7
    vars.commitAll();
    vars.refreshDisplay();
    EXPECT_STREQ(vars.publicRecord(contrast).display, "7");
    EXPECT_STREQ(vars.publicRecord(texture).display, "Off");

    std::ostringstream printed;
    vars.edgeContrast.setStored(1);
    vars.edgeContrast.print(printed);
    // The committed value is printed first and the current one second.
    EXPECT_EQ(printed.str(), "7, 1");
}

// Lookup is case-sensitive, and an unregistered member such as keep/lose counts as unknown.
TEST(Variables, UnknownNameThrowsAndChangesNothing)
{
    Variables vars;
    // Both refreshes come before the snapshot, so a later difference can only stem from the failed
    // calls and not from entries that were out of date.
    vars.refreshFractions();
    vars.refreshDisplay();
    std::vector<float> fractions;
    std::vector<std::string> texts;
    for (int i = 0; i < vars.count(); ++i) {
        fractions.push_back(vars.publicRecord(i).fraction);
        texts.push_back(vars.publicRecord(i).display);
    }
    EXPECT_THROW(vars.setFraction(0.9f, "imagetol"), Variables::VariableNotFound);
    EXPECT_THROW(vars.setFraction(0.9f, "keep/lose"), Variables::VariableNotFound);
    EXPECT_THROW(vars.variable(""), Variables::VariableNotFound);
    vars.refreshDisplay();
    for (int i = 0; i < vars.count(); ++i) {
        EXPECT_EQ(vars.publicRecord(i).fraction, fractions[i]);
        EXPECT_EQ(texts[i], vars.publicRecord(i).display);
        EXPECT_FALSE(vars.at(i).changed());
    }
}

// The value is 4^fraction over the range 1..4, so a fraction of -0.5 gives 4^-0.5 = 0.5, below the
// minimum.
TEST(Variables, ImageToleranceFollowsTheFraction)
{
    Variables vars;
    vars.setFraction(1.0f, "imageTol");
    EXPECT_FLOAT_EQ(vars.imageTol.value(), 4.0f);
    vars.setFraction(0.0f, "imageTol");
    EXPECT_FLOAT_EQ(vars.imageTol.value(), 1.0f);
    // Outside 0..1 the value leaves the range; the public fraction is clamped only on refresh.
    vars.setFraction(-0.5f, "imageTol");
    EXPECT_EQ(vars.publicRecord(0).fraction, -0.5f);
    EXPECT_FLOAT_EQ(vars.imageTol.value(), 0.5f);
    vars.refreshFractions();
    EXPECT_EQ(vars.publicRecord(0).fraction, 0.0f);
}

TEST(Variables, CommitAndRevertRestoreStoredValuesExactly)
{
    // Through its fraction an edge width of 13 would come back as 12: exp(ln 13) lands
    // just below 13 and the width is truncated.
    VarLogScale<int, float> alone(1.0f, 32.0f, 13.0f);
    alone.setFraction(alone.fraction());
    EXPECT_EQ(alone.value(), 12);

    Variables vars;
    SvSession record{};
    // This request becomes the committed base: width 13, contrast 2 and texture filter 0.
    setEdgeDetectionParameters(vars, record, 0.3f, 13, 0x0002);
    vars.commitAll();
    const float committedTol = vars.imageTol.stored();
    std::vector<std::string> before;
    for (int i = 0; i < vars.count(); ++i)
        before.push_back(vars.at(i).toString());

    // A request that touches every parameter, then a failed analysis.
    setEdgeDetectionParameters(vars, record, 0.8f, 20, 0x0100);
    std::vector<std::string> attempted;
    for (int i = 0; i < vars.count(); ++i) {
        // Overrides the request just made as well, so `attempted` holds what a fraction of 0.37
        // gives for each variable.
        vars.at(i).setFraction(0.37f);
        attempted.push_back(vars.at(i).toString());
    }
    vars.revertAll();
    // `revertAll` is not handed the record, so the restored values have to be copied over before
    // the record is checked.
    readBackEdgeDetectionParameters(vars, record);

    // Compared exactly, since a revert that went through the fraction would lose the 13, as shown
    // above.
    EXPECT_EQ(vars.inFocusEdgeWidth.stored(), 13.0f);
    EXPECT_EQ(record.edgeWidth, 13);
    EXPECT_EQ(vars.imageTol.stored(), committedTol);
    EXPECT_FLOAT_EQ(record.edgeTolerance, 0.3f);
    EXPECT_EQ(record.contrastAndTexture, 0x0002);
    for (int i = 0; i < vars.count(); ++i) {
        SCOPED_TRACE(vars.publicRecord(i).name);
        EXPECT_EQ(before[i], vars.at(i).toString());
        // Flagged exactly where the failed request had asked for another value.
        const bool asked = attempted[i] != before[i];
        // After a revert the flag tells what the failed request wanted, not a difference from the
        // committed value. An integer range 0..3 holding 1 stays unflagged, because 0.37 gives
        // floor(1.11 + 0.5) = 1 again.
        EXPECT_EQ(vars.at(i).changed(), asked);
        EXPECT_EQ(vars.displayText(i), before[i] + (asked ? "*" : ""));
    }
    // The failed request's fractions are what the entries now hold as committed.
    EXPECT_FLOAT_EQ(vars.committedFraction(vars.indexOf("b-smooth")), 0.37f);
    EXPECT_TRUE(vars.inFocusEdgeWidth.changed());
    EXPECT_TRUE(vars.imageTol.changed());

    // A commit after the revert makes the restored state the new base.
    vars.commitAll();
    for (int i = 0; i < vars.count(); ++i)
        EXPECT_FALSE(vars.at(i).changed());
}

TEST(EdgeDetectionBridge, WritesTheRegistryAndTheRecord)
{
    Variables vars;
    SvSession record{};
    publishVariables(vars, record);
    // The record points at the registry's own array, so later changes show through
    // `record.variables` without publishing again.
    EXPECT_EQ(record.variables, vars.publicArray());
    EXPECT_EQ(record.variableCount, 22);

    setEdgeDetectionParameters(vars, record, 0.0f, 7, 0x0200);
    // Tolerance runs against the fraction: the fraction is 1 - tolerance, so 0 gives the largest
    // `imageTol` of 4 and 1 gives the smallest.
    EXPECT_FLOAT_EQ(vars.imageTol.value(), 4.0f);
    EXPECT_EQ(vars.inFocusEdgeWidth.value(), 7);
    EXPECT_EQ(vars.edgeContrast.value(), 0);
    EXPECT_EQ(vars.textureFilter.value(), 2);
    EXPECT_EQ(record.edgeTolerance, 0.0f);
    EXPECT_EQ(record.edgeWidth, 7);
    EXPECT_EQ(record.contrastAndTexture, 0x0200);
    EXPECT_EQ(record.variables[0].fraction, 1.0f);
    // The bridge call has refreshed the text itself, and the star is there because nothing has
    // been committed since the default of 1.
    EXPECT_STREQ(record.variables[vars.indexOf("textureFilter")].display, "2=coarse*");

    setEdgeDetectionParameters(vars, record, 1.0f, 7, 0x0200);
    EXPECT_FLOAT_EQ(vars.imageTol.value(), 1.0f);
    setEdgeDetectionParameters(vars, record, 0.49f, 7, 0x0200);
    EXPECT_NEAR(record.variables[0].fraction, 0.51f, 1e-6);
}

// Each packed byte is capped at 2 by itself. In -1 both low bytes are 255, so the result is 0x0202
// and not 0.
TEST(EdgeDetectionBridge, ClampsToTheParameterRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float tolerance;
        int width, packed;
        float expectTolerance;
        int expectWidth, expectPacked;
    };
    const Case cases[] = {
        {-0.5f, -3, 0x0303, 0.0f, 1, 0x0202},
        {1.5f, 100, 0xFFFF, 1.0f, 32, 0x0202},
        {0.25f, 0, 0x7F0102, 0.25f, 1, 0x0102},     // bytes above the second are dropped
        {nan, INT_MIN, -1, 0.49f, 1, 0x0202},       // NaN keeps the default tolerance
        {0.5f, INT_MAX, 0x0001, 0.5f, 32, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tolerance << " " << c.width << " " << c.packed);
        // A new registry for each row keeps the NaN case meaningful: it expects the default
        // tolerance, not one left by the row before.
        Variables vars;
        SvSession record{};
        setEdgeDetectionParameters(vars, record, c.tolerance, c.width, c.packed);
        EXPECT_FLOAT_EQ(record.edgeTolerance, c.expectTolerance);
        EXPECT_EQ(record.edgeWidth, c.expectWidth);
        EXPECT_EQ(record.contrastAndTexture, c.expectPacked);
        EXPECT_GE(vars.imageTol.value(), 1.0f - 1e-6f);
        EXPECT_LE(vars.imageTol.value(), 4.0f + 1e-6f);
        EXPECT_GE(vars.colourBits.value(), 0);
        // The checks above cover what the setter wrote; this call rewrites the same fields from
        // the registry.
        readBackEdgeDetectionParameters(vars, record);   // the registry agrees with the record
        // An absolute tolerance is needed here: the value has been through the logarithmic scale,
        // and a tiny remainder where 0 is expected would fail a comparison in units of the last
        // place.
        EXPECT_NEAR(record.edgeTolerance, c.expectTolerance, 1e-6);
        EXPECT_EQ(record.edgeWidth, c.expectWidth);
        EXPECT_EQ(record.contrastAndTexture, c.expectPacked);
    }
}

} // namespace
} // namespace sorvane
