#include "SessionFixture.h"

#include "core/FaultInjection.h"
#include "session/SvInSession.h"
#include "session/SvLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvane {
namespace {

using testing::Block;
using testing::SessionTest;

SvInSession& engineOf(SvSession* s) { return *static_cast<SvInSession*>(s); }

int goOn(std::uint8_t, int) { return 0; }

// Every element of view must be the parent's element at the same full-image index, over
// exactly box: the same address, so the values are the parent's now and after any rebuild
// of the parent in place.
template <class T>
void expectViewOf(const blitz::Array<T, 2>& view, const blitz::Array<T, 2>& parent, const IntBox& box,
                  const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_TRUE(boxEquals(arrayDomain(view), box)) << arrayDomain(view) << " not " << box;
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            ASSERT_EQ(&view(r, c), &parent(r, c)) << r << "," << c;
}

template <class T>
std::vector<T> valuesOver(const blitz::Array<T, 2>& a, const IntBox& box)
{
    std::vector<T> v;
    if (!boxEquals(intersectBoxes(arrayDomain(a), box), box)) {
        ADD_FAILURE() << arrayDomain(a) << " does not cover " << box;
        return v;
    }
    for (int r = box.lower[0]; r <= box.upper[0]; ++r)
        for (int c = box.lower[1]; c <= box.upper[1]; ++c)
            v.push_back(a(r, c));
    return v;
}

std::vector<std::uint8_t> featureBytes(const FeatureImage& image)
{
    std::vector<std::uint8_t> v;
    for (const FeaturePixel& f : image)
        v.insert(v.end(), f.begin(), f.end());
    return v;
}

// A grey ramp with three discs of different colours and a checkered block: several
// objects, groups and edge widths, some of them crossing the Patch's border.
class SharedAnalysisTest : public SessionTest {
protected:
    SharedAnalysisTest() : SessionTest(64, 48)
    {
        struct Disc {
            float row, column, radius;
            std::uint32_t colour;
        };
        const Disc discs[] = {{14, 16, 9, 0xFF2040E0u}, {30, 40, 11, 0xFFE0C020u}, {36, 12, 6, 0xFF30B050u}};
        for (int r = 0; r < client.height; ++r)
            for (int c = 0; c < client.width; ++c) {
                const std::uint32_t g = std::uint32_t(40 + 2 * c);
                std::uint32_t px = 0xFF000000u | g << 16 | g << 8 | g;
                if (r >= 4 && r < 12 && c >= 44 && c < 60)
                    px = ((r / 2 + c / 2) & 1) != 0 ? 0xFF101010u : 0xFFF0F0F0u;
                for (const Disc& d : discs)
                    if (std::hypot(r + 0.5f - d.row, c + 0.5f - d.column) <= d.radius)
                        px = d.colour;
                client.pixels[std::size_t(r) * client.width + c] = px;
            }
        EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.5f, 4, 0), SvResult::Ok);
    }
    ~SharedAnalysisTest() override { disarmFault(); }

    ClassificationState& parentState() { return engineOf(session).state(); }

    // Every shared member of sub against the parent's, over the Patch box.
    void expectSharing(SvSession* sub)
    {
        const ClassificationState& p = parentState();
        const ClassificationState& s = engineOf(sub).state();
        const IntBox d = kPatchBox;
        EXPECT_TRUE(boxEquals(s.imageBox, d));
        expectViewOf(s.featureImage, p.featureImage, d, "feature image");
        ASSERT_GT(p.segmentLabels.numElements(), 0);
        expectViewOf(s.segmentLabels, p.segmentLabels, d, "segment labels");
        EXPECT_EQ(s.segmentCount, p.segmentCount);
        expectViewOf(s.partition.groupLabels, p.partition.groupLabels, d, "group labels");
        EXPECT_EQ(s.partition.groupCount, p.partition.groupCount);
        EXPECT_EQ(s.partition.groupingLevel, p.partition.groupingLevel);
        EXPECT_EQ(s.groupCount, p.groupCount);
        expectViewOf(s.edgeImage, p.edgeImage, IntBox(d.lower[0] - 2, d.lower[1] - 2, d.upper[0] + 2, d.upper[1] + 2),
                     "edge image");
        expectViewOf(s.edgeView, p.edgeView, d, "edge view");
        expectViewOf(s.edgeWidthView, p.edgeWidthView, d, "edge widths");
        EXPECT_EQ(s.edgeScale, p.edgeScale);
        EXPECT_EQ(s.params.imageTol, p.params.imageTol);
    }

    // Rows 8 .. 35, columns 12 .. 47 of the image.
    static inline const IntBox kPatchBox{8, 12, 35, 47};
    SvStatusRecord patch{12, 8, 36, 28, 36, 0, nullptr};
};

TEST_F(SharedAnalysisTest, SharingSubSessionsViewTheParentsResultsOverThePatch)
{
    SvSession* early = SvBeginSubSession(session, &patch, 0);   // before the parent's analysis
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(engineOf(early).state().segmentLabels.numElements(), 0);
    EXPECT_EQ(engineOf(early).state().edgeWidthView.numElements(), 0);

    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    Block mask(12, 8, 36, 28, 1);
    SvSession* late = SvBeginSubSession(session, &mask.record, 0);   // shares at construction
    ASSERT_NE(late, nullptr);
    {
        SCOPED_TRACE("refreshed by the parent's analysis");
        expectSharing(early);
    }
    {
        // Only a sub-session's own analysis clips labels to its mask; shared ones are whole.
        SCOPED_TRACE("shared when begun");
        expectSharing(late);
    }
    // A parent with several objects and widths: the views are not trivially equal.
    const std::vector<std::int32_t> labels = valuesOver(parentState().segmentLabels, kPatchBox);
    EXPECT_NE(*std::min_element(labels.begin(), labels.end()), *std::max_element(labels.begin(), labels.end()));
    EXPECT_GT(parentState().partition.groupCount, 1);
}

TEST_F(SharedAnalysisTest, AnotherAnalysisOfTheParentIsSeenWithItsNewValues)
{
    SvSession* shared = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    const ClassificationState& s = engineOf(shared).state();
    const std::vector<std::int32_t> labels = valuesOver(s.segmentLabels, kPatchBox);
    const std::vector<std::int32_t> groups = valuesOver(s.partition.groupLabels, kPatchBox);
    const std::vector<std::uint8_t> widths = valuesOver(s.edgeWidthView, kPatchBox);
    const FeaturePixel* features = s.featureImage.data();

    // A stricter tolerance and wider edges change the labels and widths; a new quantile makes
    // the analysis full, so the parent's feature image is made anew.
    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 0.05f, 12, 0), SvResult::Ok);
    engineOf(session).variables().setFraction(0.3f, "t%");
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    expectSharing(shared);
    EXPECT_NE(s.featureImage.data(), features);
    EXPECT_NE(valuesOver(s.segmentLabels, kPatchBox), labels);
    EXPECT_NE(valuesOver(s.edgeWidthView, kPatchBox), widths);
    EXPECT_NE(valuesOver(s.partition.groupLabels, kPatchBox), groups);

    // At an "imageTol" of 1 the parent has no objects, and neither has the sub-session.
    ASSERT_EQ(SvSetEdgeDetectionParameters(session, 1.0f, 12, 0), SvResult::Ok);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    EXPECT_EQ(parentState().segmentLabels.numElements(), 0);
    EXPECT_EQ(s.segmentLabels.numElements(), 0);
    EXPECT_EQ(s.segmentCount, -1);
    expectViewOf(s.partition.groupLabels, parentState().partition.groupLabels, kPatchBox, "group labels");
    expectViewOf(s.edgeWidthView, parentState().edgeWidthView, kPatchBox, "edge widths");
}

TEST_F(SharedAnalysisTest, SeparateSubSessionsKeepTheirOwnAnalysis)
{
    SvSession* separate = SvBeginSubSession(session, &patch, 1);
    ASSERT_NE(separate, nullptr);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    const ClassificationState& s = engineOf(separate).state();
    EXPECT_EQ(s.segmentLabels.numElements(), 0);
    EXPECT_EQ(s.partition.groupLabels.numElements(), 0);
    EXPECT_EQ(s.edgeImage.numElements(), 0);
    EXPECT_EQ(s.featureImage.numElements(), 0);

    ASSERT_EQ(SvSetEdgeDetectionParameters(separate, 0.5f, 4, 0), SvResult::Ok);
    ASSERT_EQ(SvAnalyseImage(separate, &goOn), SvResult::Ok);
    ASSERT_GT(s.segmentLabels.numElements(), 0);
    ASSERT_GT(s.edgeWidthView.numElements(), 0);
    ASSERT_GT(s.partition.groupLabels.numElements(), 0);
    const IntPoint corner = kPatchBox.lower;
    EXPECT_NE(&s.segmentLabels(corner), &parentState().segmentLabels(corner));
    EXPECT_NE(&s.edgeWidthView(corner), &parentState().edgeWidthView(corner));
    EXPECT_NE(&s.partition.groupLabels(corner), &parentState().partition.groupLabels(corner));
}

TEST_F(SharedAnalysisTest, NothingOfTheParentIsLeftDangling)
{
    SvSession* shared = SvBeginSubSession(session, &patch, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);

    // A full analysis stopped after the feature image was made anew: the parent is no longer
    // segmented and the sub-session is not refreshed, so it still views the old image,
    // which its view keeps alive.
    const ClassificationState& s = engineOf(shared).state();
    const std::vector<std::uint8_t> features = featureBytes(s.featureImage);
    engineOf(session).variables().setFraction(0.3f, "t%");
    armFault("watershedLevel", FaultKind::Cancel);
    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Cancelled);
    disarmFault();
    ASSERT_EQ(parentState().featureImageState, ClassificationState::kFeatureImageCurrent);
    EXPECT_NE(s.featureImage.data(), parentState().featureImage.data());
    EXPECT_EQ(featureBytes(s.featureImage), features);

    ASSERT_EQ(SvAnalyseImage(session, &goOn), SvResult::Ok);
    expectSharing(shared);

    // Ending the parent first ends the sub-session with it; a copy of a shared view taken
    // meanwhile still holds its block.
    const blitz::Array<std::int32_t, 2> kept = s.segmentLabels;
    const std::vector<std::int32_t> labels = valuesOver(kept, kPatchBox);
    EXPECT_EQ(SvEndSession(session), SvResult::Ok);
    EXPECT_EQ(SvEndSession(shared), SvResult::BadSession);
    EXPECT_TRUE(library->sessions.empty());
    EXPECT_EQ(valuesOver(kept, kPatchBox), labels);
}

} // namespace
} // namespace sorvane
