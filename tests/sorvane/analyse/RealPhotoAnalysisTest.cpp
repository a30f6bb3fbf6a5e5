// Analyse Image on real photographs through Sorvane.h. Synthetic images have straight edges
// and flat colours; a photograph gives the clean-up, the partition and the tracer noise,
// JPEG blocks, thin structures and thousands of small segments. The label checks use their
// own flood fill, never the engine's.
//
// The sanitizer and Debug builds run about ten times slower, so there the photograph is a
// centre cut of the small one and the 4-megapixel check is skipped.

#include "../AnalysisDigests.h"
#include "classification/ClassificationState.h"
#include "pool/ProcessorCount.h"
#include "session/SvInSession.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace real_photo_analysis_test {

using namespace sorvane;
using namespace tessaro::testsupport;

namespace {

// The small standard photograph, or its centre quarter where the build is slow.
const std::optional<Photo>& smallPhoto()
{
    static const std::optional<Photo> photo =
        kSlowBuild ? loadPhoto("ColorfulCups", 530, 354) : loadStandardPhoto(PhotoSize::Small);
    return photo;
}

int ignorePhotoProgress(std::uint8_t, int)
{
    return 0;
}

// One library with one session over a photograph, analysed with the default parameters for
// its size (their "imageTol" is above 1, so segments and outlines exist).
class AnalysedPhoto {
public:
    explicit AnalysedPhoto(const Photo& photo) : library_(SvInit())
    {
        session_ = SvBeginSession(library_, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
        if (session_)
            result_ = SvAnalyseImage(session_, &ignorePhotoProgress);
    }
    ~AnalysedPhoto() { SvFinish(library_); }
    AnalysedPhoto(const AnalysedPhoto&) = delete;
    AnalysedPhoto& operator=(const AnalysedPhoto&) = delete;

    SvSession* session() const { return session_; }
    int result() const { return result_; }
    ClassificationState& state() const { return static_cast<SvInSession*>(session_)->state(); }

private:
    SvLibrary* library_;
    SvSession* session_ = nullptr;
    int result_ = -1;
};

// Every label forms one 4-connected area, and labels are numbered 0, 1, 2, ... in the
// storage order of each area's first pixel, ending at count.
::testing::AssertionResult segmentsAreCanonicalAreas(const blitz::Array<std::int32_t, 2>& labels, int count)
{
    const int r0 = labels.lbound(0), c0 = labels.lbound(1);
    const int rows = labels.extent(0), columns = labels.extent(1);
    std::vector<std::uint8_t> seen(std::size_t(rows) * columns, 0);
    std::vector<std::pair<int, int>> stack;
    int next = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (seen[std::size_t(r) * columns + c])
                continue;
            const std::int32_t label = labels(r0 + r, c0 + c);
            if (label != next)
                return ::testing::AssertionFailure()
                       << "an area starting at row " << r0 + r << ", column " << c0 + c << " has label " << label
                       << " where the next new label is " << next
                       << (label < next ? " (a second area of an earlier label)" : " (out of storage order)");
            ++next;
            seen[std::size_t(r) * columns + c] = 1;
            stack.assign(1, {r, c});
            while (!stack.empty()) {
                const auto [y, x] = stack.back();
                stack.pop_back();
                const std::pair<int, int> around[] = {{y - 1, x}, {y + 1, x}, {y, x - 1}, {y, x + 1}};
                for (const auto& [ny, nx] : around) {
                    if (ny < 0 || nx < 0 || ny >= rows || nx >= columns)
                        continue;
                    std::uint8_t& s = seen[std::size_t(ny) * columns + nx];
                    if (!s && labels(r0 + ny, c0 + nx) == label) {
                        s = 1;
                        stack.push_back({ny, nx});
                    }
                }
            }
        }
    if (next != count)
        return ::testing::AssertionFailure() << next << " areas but a segment count of " << count;
    return ::testing::AssertionSuccess();
}

// What the outline tracer reads beyond the domain: -1 all round the labels.
::testing::AssertionResult frameOutsideIsMinusOne(const blitz::Array<std::int32_t, 2>& frame, const IntBox& box)
{
    for (int r = frame.lbound(0); r <= frame.ubound(0); ++r)
        for (int c = frame.lbound(1); c <= frame.ubound(1); ++c) {
            const bool inside = r >= box.lower[0] && r <= box.upper[0] && c >= box.lower[1] && c <= box.upper[1];
            if (!inside && frame(r, c) != -1)
                return ::testing::AssertionFailure() << "frame(" << r << ", " << c << ") = " << frame(r, c);
        }
    return ::testing::AssertionSuccess();
}

// Group labels lie in -1 .. count - 1 and are constant over every segment.
::testing::AssertionResult groupsFollowSegments(const blitz::Array<std::int32_t, 2>& groups, int groupCount,
                                                const blitz::Array<std::int32_t, 2>& segments, int segmentCount)
{
    std::vector<std::int32_t> groupOf(std::size_t(segmentCount), -2);
    for (int r = segments.lbound(0); r <= segments.ubound(0); ++r)
        for (int c = segments.lbound(1); c <= segments.ubound(1); ++c) {
            const std::int32_t g = groups(r, c);
            if (g < -1 || g >= groupCount)
                return ::testing::AssertionFailure()
                       << "group label " << g << " at (" << r << ", " << c << ") with " << groupCount << " groups";
            std::int32_t& first = groupOf[std::size_t(segments(r, c))];
            if (first == -2)
                first = g;
            else if (first != g)
                return ::testing::AssertionFailure() << "segment " << segments(r, c) << " holds groups " << first
                                                     << " and " << g << " (at " << r << ", " << c << ")";
        }
    return ::testing::AssertionSuccess();
}

// The vote redone from the table labels of the pixels: each segment takes the group label
// most of its pixels have in the level's table, the first in storage order to reach the top
// count; a key the table lacks, or a label beyond the group count, stands for -1.
::testing::AssertionResult groupsAreTheMajorityVote(const ClassificationState& st)
{
    const int level = std::max(st.groupingLevel, 0);
    const blitz::Array<std::int32_t, 2>& segments = st.segmentLabels;
    std::unordered_map<std::uint64_t, int> pairCounts;
    std::vector<int> best(std::size_t(st.segmentCount), 0);
    std::vector<std::int32_t> vote(std::size_t(st.segmentCount), 0);
    for (int r = segments.lbound(0); r <= segments.ubound(0); ++r)
        for (int c = segments.lbound(1); c <= segments.ubound(1); ++c) {
            std::int32_t g = st.globalClassification.clusterOf(level, st.featureImage(r, c));
            if (g >= st.groupCount)
                g = -1;
            const std::int32_t s = segments(r, c);
            const int n = ++pairCounts[(std::uint64_t(std::uint32_t(s)) << 32) | std::uint32_t(g)];
            if (n > best[std::size_t(s)]) {
                best[std::size_t(s)] = n;
                vote[std::size_t(s)] = g;
            }
        }
    for (int r = segments.lbound(0); r <= segments.ubound(0); ++r)
        for (int c = segments.lbound(1); c <= segments.ubound(1); ++c)
            if (st.partition.groupLabels(r, c) != vote[std::size_t(segments(r, c))])
                return ::testing::AssertionFailure()
                       << "group " << st.partition.groupLabels(r, c) << " at (" << r << ", " << c << ") where segment "
                       << segments(r, c) << " voted " << vote[std::size_t(segments(r, c))];
    return ::testing::AssertionSuccess();
}

std::vector<std::vector<float>> outlinesOf(const SvSession* s)
{
    std::vector<std::vector<float>> out;
    for (int i = 0; i < s->outlineCount; ++i)
        out.emplace_back(s->outlines[i].points, s->outlines[i].points + 2 * s->outlines[i].n);
    return out;
}

// Published outlines: at least two finite points each, in (x, y) inside the image's
// corners, reserved word 0.
::testing::AssertionResult outlinesLieOnTheImage(const SvSession* s)
{
    for (int i = 0; i < s->outlineCount; ++i) {
        const SvOutline& o = s->outlines[i];
        if (o.n < 2 || o.reserved != 0)
            return ::testing::AssertionFailure() << "outline " << i << ": n " << o.n << ", reserved " << o.reserved;
        for (int k = 0; k < o.n; ++k) {
            const float x = o.points[2 * k], y = o.points[2 * k + 1];
            if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f || x > float(s->width)
                || y > float(s->height))
                return ::testing::AssertionFailure() << "outline " << i << " point " << k << " at (" << x << ", "
                                                     << y << ") on a " << s->width << " x " << s->height << " image";
        }
    }
    return ::testing::AssertionSuccess();
}

void expectCleanSegmentation(const AnalysedPhoto& a)
{
    ASSERT_EQ(a.result(), SvResult::Ok);
    const ClassificationState& st = a.state();
    ASSERT_GT(st.segmentCount, 1);
    ASSERT_EQ(st.segmentLabels.extent(0), a.session()->height);
    ASSERT_EQ(st.segmentLabels.extent(1), a.session()->width);
    EXPECT_TRUE(segmentsAreCanonicalAreas(st.segmentLabels, st.segmentCount));
    EXPECT_TRUE(frameOutsideIsMinusOne(st.segmentLabelFrame, st.imageBox));
    EXPECT_TRUE(groupsFollowSegments(st.partition.groupLabels, st.groupCount, st.segmentLabels, st.segmentCount));
    EXPECT_TRUE(groupsAreTheMajorityVote(st));
}

TEST(RealPhotoAnalysis, SmallPhotoSegmentsAreCanonicalAreasWithOutlines)
{
    const auto& photo = smallPhoto();
    TESSARO_REQUIRE_PHOTO(photo);
    const AnalysedPhoto a(*photo);
    expectCleanSegmentation(a);
    // A photograph yields many objects, so many boundaries between them.
    EXPECT_GT(a.session()->outlineCount, 10);
    EXPECT_TRUE(outlinesLieOnTheImage(a.session()));

    // An unchanged second call skips the work and publishes the same outlines again.
    const auto first = outlinesOf(a.session());
    ASSERT_EQ(SvAnalyseImage(a.session(), &ignorePhotoProgress), SvResult::Ok);
    EXPECT_EQ(a.session()->segmented, 1);
    EXPECT_TRUE(outlinesOf(a.session()) == first);
}

TEST(RealPhotoAnalysis, MediumPhotoSegmentsAreCanonicalAreas)
{
    if (kSlowBuild)
        GTEST_SKIP() << "the 4-megapixel check runs in the optimised build only";
    const auto photo = loadStandardPhoto(PhotoSize::Medium);
    TESSARO_REQUIRE_PHOTO(photo);
    const AnalysedPhoto a(*photo);
    expectCleanSegmentation(a);
    EXPECT_TRUE(outlinesLieOnTheImage(a.session()));
}

TEST(RealPhotoAnalysis, OneWorkerAndAllWorkersGiveTheSameResults)
{
    const auto& photo = smallPhoto();
    TESSARO_REQUIRE_PHOTO(photo);
    // At least four workers even on a small machine, so the bands really split.
    const int all = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
    setProcessorCountForTesting(1);
    const AnalysedPhoto one(*photo);
    setProcessorCountForTesting(all);
    const AnalysedPhoto many(*photo);
    setProcessorCountForTesting(0);
    ASSERT_EQ(one.result(), SvResult::Ok);
    ASSERT_EQ(many.result(), SvResult::Ok);

    const ClassificationState& a = one.state();
    const ClassificationState& b = many.state();
    ASSERT_EQ(a.segmentCount, b.segmentCount);
    EXPECT_TRUE(blitz::all(a.segmentLabels == b.segmentLabels));
    EXPECT_EQ(a.groupCount, b.groupCount);
    EXPECT_TRUE(blitz::all(a.partition.groupLabels == b.partition.groupLabels));
    ASSERT_EQ(one.session()->outlineCount, many.session()->outlineCount);
    EXPECT_TRUE(outlinesOf(one.session()) == outlinesOf(many.session()));
    // The phase images too: the envelopes run in row bands, the updaters one plane a worker.
    const sorvane::testing::AnalysisDigests oneDigests = sorvane::testing::analysisDigests(one.session());
    const sorvane::testing::AnalysisDigests manyDigests = sorvane::testing::analysisDigests(many.session());
    EXPECT_EQ(oneDigests.featureImage, manyDigests.featureImage);
    EXPECT_EQ(oneDigests.edgeImage, manyDigests.edgeImage);
}

} // namespace

} // namespace real_photo_analysis_test
