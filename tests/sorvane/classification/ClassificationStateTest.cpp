/*
 * Checks how a ClassificationState takes in its parameters and remembers which ones its results
 * were made with. A new state starts with provisional words, the load functions replace them with
 * values derived from Variables, storeSnapshots copies them into the snapshots, and
 * resetParameterSnapshots puts the snapshots back to kInvalidSnapshot. The tests call these
 * functions directly and run no analysis phase, so they see the record keeping alone. Each fixture
 * test gets a new state over its own small image.
 */
#include "classification/ClassificationState.h"
#include "variables/Variables.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace sorvane {
namespace {

// Invalidity is equality with one fixed record, not a flag. A new state's params are therefore not
// invalid, although their version is -1: their colourBits is 5, not -1.
bool isInvalidSnapshot(const ParameterSnapshot& s) { return snapshotsEqual(s, kInvalidSnapshot); }

// The state views the pixels without owning them, so the vector must be declared first: members
// are built in order and destroyed in reverse. The view is 4 wide and 3 high with 4 pixels a row,
// which uses all 12.
struct StateFixture : ::testing::Test {
    std::vector<Rgba8::Pixel> pixels = std::vector<Rgba8::Pixel>(12);
    ClassificationState state{nullptr, 1, unownedView(pixels.data(), 4, 3, 4)};
};

TEST(ParameterSnapshotTest, InvalidSnapshotDiffersFromAnyLoadedRecordInEveryComparedWord)
{
    const ParameterSnapshot& s = kInvalidSnapshot;
    EXPECT_EQ(s.colourBits, -1);
    for (float w : {s.spare1, s.spare2, s.featureTol, s.imageTol, s.focus, s.spare6})
        EXPECT_EQ(w, -1.0f);
    for (int w : {s.interpolation, s.resolution, s.overlap, s.parameterVersion, s.inFocusEdgeWidth})
        EXPECT_EQ(w, -1);
    // These three words hold ordinary values; default loading also gives 1 for both samplings.
    // What sets the record apart is the words at -1, such as the version, which loads as 4.
    EXPECT_EQ(s.blendMode, 0);
    EXPECT_EQ(s.fgSampling, 1);
    EXPECT_EQ(s.bgSampling, 1);

    // Any change of a word, floats included, is a difference.
    ParameterSnapshot t = s;
    t.focus = 0.0f;
    EXPECT_FALSE(snapshotsEqual(s, t));
    t = s;
    t.bgSampling = 0;
    EXPECT_FALSE(snapshotsEqual(s, t));
}

TEST_F(StateFixture, FreshStateHasEveryPhaseUndoneAndProvisionalParameters)
{
    EXPECT_EQ(state.parentState, nullptr);
    EXPECT_EQ(state.ownAnalysis, 1);
    EXPECT_EQ(state.featureImageState, 0);
    EXPECT_EQ(state.workImageValid, 0);
    EXPECT_EQ(state.workImage.size(), 0);
    EXPECT_EQ(state.featureImage.size(), 0);
    EXPECT_EQ(state.groupingLevel, -1);
    EXPECT_EQ(state.groupCount, 0);
    for (const ParameterSnapshot& s : state.planeSnapshots)
        EXPECT_TRUE(isInvalidSnapshot(s));
    EXPECT_TRUE(isInvalidSnapshot(state.segmentationSnapshot));
    for (std::uint8_t f : state.planeFlags)
        EXPECT_EQ(f, 1);
    // The lower corner lies above the upper one on both axes, so the box contains no pixel.
    EXPECT_TRUE(boxEquals(state.statusEdit.changedBox, IntBox(INT_MAX, INT_MAX, INT_MIN, INT_MIN)));
    EXPECT_FALSE(state.pendingDirtyBox.pending());
    EXPECT_EQ(state.opaqueFraction, 1.0f);
    EXPECT_EQ(state.outlineShaping.simplifyTolerance, 1.0f);
    EXPECT_EQ(state.outlineShaping.cornerSize, 1.0f);
    // Box corners are inclusive and rows come first: 3 rows by 4 columns end at (2, 3).
    EXPECT_TRUE(boxEquals(state.analysisDomain(), IntBox(0, 0, 2, 3)));

    // Provisional words over the invalid record; the version stays invalid until loaded.
    const ClassificationParameters& p = state.params;
    EXPECT_EQ(p.colourBits, 5);
    EXPECT_EQ(p.spare1, -1.0f);
    EXPECT_EQ(p.spare2, -1.0f);
    EXPECT_EQ(p.featureTol, 1.1f);
    EXPECT_EQ(p.imageTol, 2.0f);
    EXPECT_EQ(p.focus, 0.0f);
    EXPECT_EQ(p.spare6, -1.0f);
    EXPECT_EQ(p.interpolation, 0);
    EXPECT_EQ(p.resolution, 8);
    EXPECT_EQ(p.overlap, 1);
    EXPECT_EQ(p.parameterVersion, -1);
    EXPECT_EQ(p.inFocusEdgeWidth, 2);
    EXPECT_EQ(p.blendMode, 0);
    EXPECT_EQ(p.fgSampling, 1);
    EXPECT_EQ(p.bgSampling, 1);
    EXPECT_EQ(state.featureBits, 8);
    EXPECT_EQ(state.quantileFraction, 0.16f);
    EXPECT_EQ(state.textureWindow, 1);
}

TEST_F(StateFixture, SubSessionStateKeepsItsParentAndSharingByte)
{
    // The child works on the parent's own source view. Being a local, it is destroyed before the
    // fixture's state that it points to.
    ClassificationState child(&state, 0, state.sourceImage);
    EXPECT_EQ(child.parentState, &state);
    EXPECT_EQ(child.ownAnalysis, 0);
}

TEST_F(StateFixture, LoadsTheDefaultsOfA1024PixelImage)
{
    Variables v;   // defaults for a 1024-pixel image
    loadClassificationParameters(state, v);
    const ClassificationParameters& p = state.params;
    EXPECT_EQ(p.colourBits, 4);
    EXPECT_EQ(p.spare1, -1.0f);   // never loaded
    EXPECT_EQ(p.spare2, -1.0f);
    EXPECT_EQ(p.featureTol, 1.05f);
    EXPECT_NEAR(p.imageTol, 2.02792f, 1e-5f);   // 4^0.51
    EXPECT_EQ(p.focus, 0.0f);
    EXPECT_EQ(p.spare6, 0.0f);
    EXPECT_EQ(p.interpolation, 0);
    EXPECT_EQ(p.resolution, 3);   // ceil(2 x 2^0.5)
    EXPECT_EQ(p.overlap, 1);
    EXPECT_EQ(p.parameterVersion, 4);
    EXPECT_EQ(p.inFocusEdgeWidth, 2);   // 1024 / 2^8.5 = 2.83, truncated
    EXPECT_EQ(p.blendMode, 2);
    EXPECT_EQ(p.fgSampling, 1);
    EXPECT_EQ(p.bgSampling, 1);
    EXPECT_EQ(state.featureBits, 7);
    EXPECT_EQ(state.quantileFraction, 1.0f / 6.0f);
    EXPECT_EQ(state.textureWindow, 2);   // ceil(2 x 2^0.5) - 1

    // Loading touches no result and no snapshot.
    EXPECT_EQ(state.featureImageState, 0);
    EXPECT_TRUE(isInvalidSnapshot(state.segmentationSnapshot));
}

TEST_F(StateFixture, LoadFollowsDerivedValuesAndTruncatesTheResolution)
{
    Variables v;
    v.edgeContrast.setStored(2);        // one bit fewer for both bit counts
    // The width is truncated to 5 before the resolution is derived from it: 5 x 2^0.5 = 7.07
    // rounds up to 8, whereas 5.9 x 2^0.5 = 8.34 would give 9.
    v.inFocusEdgeWidth.setStored(5.9f);
    v.texture.setStored(0.5f);          // below 1: filtering off
    loadClassificationParameters(state, v);
    EXPECT_EQ(state.params.colourBits, 3);
    EXPECT_EQ(state.featureBits, 6);
    EXPECT_EQ(state.params.inFocusEdgeWidth, 5);
    EXPECT_EQ(state.params.resolution, static_cast<int>(v.resolution.value()));
    EXPECT_EQ(state.params.resolution, 8);   // ceil(5 x 1 x 2^0.5) = 8
    EXPECT_EQ(state.textureWindow, 0);

    // Outline shaping has its own loader; until it runs, both sizes keep the provisional 1.0.
    loadOutlineParameters(state, v);
    EXPECT_EQ(state.outlineShaping.pointMode, 5);
    EXPECT_EQ(state.outlineShaping.simplifyTolerance, 0.6f);
    EXPECT_EQ(state.outlineShaping.cornerSize, 0.4f);
}

TEST_F(StateFixture, ResetSnapshotsBindsTheImageAndInvalidatesAllSeven)
{
    Variables v;
    loadClassificationParameters(state, v);
    // A new state's snapshots are already invalid, so they are first filled with loaded
    // parameters; otherwise the checks after the reset would pass even if it did nothing.
    storeSnapshots(state.params, state);
    for (const ParameterSnapshot& s : state.planeSnapshots)
        EXPECT_TRUE(snapshotsEqual(s, state.params));
    EXPECT_TRUE(snapshotsEqual(state.segmentationSnapshot, state.params));

    FeatureImage image(blitz::shape(3, 4));
    // A base other than zero shows that the box follows the image's own indices: rows 5 to 5 + 3 -
    // 1 = 7, columns 7 to 7 + 4 - 1 = 10.
    image.reindexSelf(IntPoint(5, 7));
    resetParameterSnapshots(state, image);
    EXPECT_EQ(state.featureImage.data(), image.data());   // a reference, not a copy
    EXPECT_TRUE(boxEquals(state.imageBox, IntBox(5, 7, 7, 10)));
    for (const ParameterSnapshot& s : state.planeSnapshots)
        EXPECT_TRUE(isInvalidSnapshot(s));
    EXPECT_TRUE(isInvalidSnapshot(state.segmentationSnapshot));
}

} // namespace
} // namespace sorvane
