// Pins what Analyse Image produces on the standard photographs to the bit: the feature
// image, the edge image, the segment and group labels and the published outlines, each as a
// 64-bit FNV-1a digest recorded from a known-good build. Work that makes the analysis faster
// must leave every digest as it is; a digest that moves means a result moved.
//
// A tripwire for speed work, not a statement of what is right: the real-photo checks
// (RealPhotoAnalysisTest) and the phase tests say that. To re-record after a change that
// is meant to move results, first make those pass, then run this test in the optimised
// build: every failure prints the digest the build gives ("feature image 0x..."), which
// replaces the recorded one (both photographs; the Medium one is checked only there).
//
// The sanitizer and Debug builds check the small photograph only (they run about ten times
// slower).

#include "../AnalysisDigests.h"
#include "progress/Clock.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace analysis_checksum_test {

using namespace sorvane;
using namespace sorvane::testing;
using namespace tessaro::testsupport;

namespace {

const AnalysisDigests kSmallDigests{0x721e3a0454ea842bULL, 0xce06d7c0837a574bULL, 0x01b8668699fef212ULL,
                                    0xb17ce9fe840effe8ULL, 0xd0cf7bfee3cf14a5ULL};

int ignoreProgress(std::uint8_t, int)
{
    return 0;
}

AnalysisDigests digestsAfterAnalysis(const Photo& photo)
{
    AnalysisDigests d;
    SvLibrary* library = SvInit();
    SvSession* session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
    EXPECT_NE(session, nullptr);
    if (session && SvAnalyseImage(session, &ignoreProgress) == SvResult::Ok)
        d = analysisDigests(session);
    else
        ADD_FAILURE() << "Analyse Image failed";
    SvFinish(library);
    return d;
}

TEST(AnalysisChecksum, SmallPhotoResultsAreUnchanged)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    expectDigests(digestsAfterAnalysis(*photo), kSmallDigests);
}

// The segmentation's cell histograms report from 7.2 % to 8.6 % of Analyse Image, beside the
// histogram count, which reports nothing; the segmentation runs from 21.6 % to 64.8 %,
// beside the count's last levels and the histogram floods. A cancel at the cells' report from
// 8 % stops the count part way (or finds it done), one at the segmentation's first report
// stops the count or the floods part way (or finds them done, on a fast machine). Either way
// the analysis after it numbers and labels everything as one that was never cancelled.
int gCancelFrom = 101;
int cancelFrom(std::uint8_t percent, int)
{
    return percent >= gCancelFrom ? 2 : 0;
}

// A second passes between any two readings, so the throttle lets every report through.
std::int64_t gChecksumTicks = 0;
std::int64_t checksumClock()
{
    return gChecksumTicks += 1000;
}

TEST(AnalysisChecksum, AnalysisAfterACancelledCountOrSegmentationGivesTheSameResults)
{
    const auto photo = loadStandardPhoto(PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    for (const int cancelAt : {8, 21}) {
        SCOPED_TRACE(cancelAt);
        SvLibrary* library = SvInit();
        SvSession* session = SvBeginSession(library, photo->width, photo->height, photo->rowBytes(), 1, photo->data());
        ASSERT_NE(session, nullptr);
        ProgressClock::setForTesting(&checksumClock, 1000);
        gCancelFrom = cancelAt;
        EXPECT_EQ(SvAnalyseImage(session, &cancelFrom), SvResult::Cancelled);
        gCancelFrom = 101;
        ASSERT_EQ(SvAnalyseImage(session, &cancelFrom), SvResult::Ok);
        ProgressClock::setForTesting(nullptr, 0);
        expectDigests(analysisDigests(session), kSmallDigests);
        SvFinish(library);
    }
}

TEST(AnalysisChecksum, MediumPhotoResultsAreUnchanged)
{
    if (kSlowBuild)
        GTEST_SKIP() << "the 4-megapixel check runs in the optimised build only";
    const auto photo = loadStandardPhoto(PhotoSize::Medium);
    TESSARO_REQUIRE_PHOTO(photo);
    expectDigests(digestsAfterAnalysis(*photo), {0xd4aa033a27e6d0c2ULL, 0x44e7b1fa97dd9f0cULL, 0xaae1cb4657ef7062ULL,
                                                   0xe583c3ab84492875ULL, 0xa541e63612997e75ULL});
}

} // namespace

} // namespace analysis_checksum_test
