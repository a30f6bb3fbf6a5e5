// On a real photograph: the partition of every level, built from the segment votes the
// analysis counts for all levels, is the one a plain rebuild (table pass and vote) gives,
// and those votes are the same with one worker and with all.
#include "classification/ClassificationState.h"
#include "classification/StatePartition.h"
#include "session/SvInSession.h"
#include "support/ForcedProcessors.h"
#include "support/Photos.h"

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <optional>

namespace sorvane {
namespace {

using tessaro::testsupport::ForcedProcessors;
using tessaro::testsupport::Photo;

// Holds one library and one analysed session on a photo. The destructor finishes the library,
// which is why copies are ruled out: two of them would finish it twice.
struct AnalysedSession {
    SvLibrary* library = SvInit();
    SvSession* session = nullptr;

    explicit AnalysedSession(Photo& photo)
    {
        session = SvBeginSession(library, photo.width, photo.height, photo.rowBytes(), 1, photo.data());
        // A failure here does not leave the constructor, so the test checks segmentCount before it
        // relies on the state.
        EXPECT_EQ(SvAnalyseImage(session, nullptr), SvResult::Ok);
    }
    ~AnalysedSession() { SvFinish(library); }
    AnalysedSession(const AnalysedSession&) = delete;
    AnalysedSession& operator=(const AnalysedSession&) = delete;

    ClassificationState& state() { return static_cast<SvInSession*>(session)->state(); }
};

blitz::Array<std::int32_t, 2> copyOf(const blitz::Array<std::int32_t, 2>& a)
{
    // Blitz's copy constructor would share storage, so a new array is filled element by element.
    // Its base is moved to that of a, since a shape alone gives indices from 0.
    blitz::Array<std::int32_t, 2> c(a.shape());
    c.reindexSelf(a.lbound());
    c = a;
    return c;
}

bool sameLabels(const blitz::Array<std::int32_t, 2>& a, const blitz::Array<std::int32_t, 2>& b)
{
    // Domains come first: the element comparison runs only when they agree.
    return boxEquals(arrayDomain(a), arrayDomain(b)) && blitz::all(a == b);
}

TEST(PartitionLevelsPhoto, EveryLevelFromTheCountedVotesIsThePlainRebuild)
{
    std::optional<Photo> photo = tessaro::testsupport::kSlowBuild
                                   ? tessaro::testsupport::loadPhoto("ColorfulCups", 360, 240)
                                   : tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);

    // Optional, so that the session can be built under the one-worker limit below and still
    // outlive it.
    std::optional<AnalysedSession> single;
    {
        ForcedProcessors one(1);
        single.emplace(*photo);
    }
    AnalysedSession all(*photo);
    ClassificationState& st = all.state();
    // At 1.0 or below the segments play no part in the partition, and comparing votes would prove
    // nothing.
    ASSERT_GT(st.params.imageTol, 1.0f);
    ASSERT_GT(st.segmentCount, 0);
    for (int level = 0; level < kGroupingLevels; ++level) {
        EXPECT_EQ(st.partition.levelVotes[level].size(), std::size_t(st.segmentCount)) << level;
        EXPECT_EQ(st.partition.levelVotes[level], single->state().partition.levelVotes[level]) << level;
    }
    EXPECT_TRUE(sameLabels(st.partition.groupLabels, single->state().partition.groupLabels));

    const auto votes = st.partition.levelVotes;
    for (int level : {6, 3, 1, -1, 0, 2, 4, 5, 6}) {
        SCOPED_TRACE(level);
        setStatePartitionLevel(st, level, ProgressRange());
        // Copied, as the rebuild below may write its labels into the same storage.
        const blitz::Array<std::int32_t, 2> fromVotes = copyOf(st.partition.groupLabels);
        const std::int32_t count = st.groupCount;
        EXPECT_EQ(st.groupingLevel, level);

        // With empty vote lists the rebuild has to count its own from the table pass; the saved
        // ones are put back below for the next level.
        st.partition.levelVotes = {};
        rebuildStatePartition(st, level, ProgressRange());
        EXPECT_TRUE(sameLabels(st.partition.groupLabels, fromVotes));
        EXPECT_EQ(st.groupCount, count);
        st.partition.levelVotes = votes;
    }

    // From level 0 to -1 nothing is rebuilt: both read table 0, so the labels stay as they are.
    setStatePartitionLevel(st, 0, ProgressRange());
    // A rebuild would overwrite this marker.
    st.partition.groupLabels(0, 0) = 777777;
    setStatePartitionLevel(st, -1, ProgressRange());
    EXPECT_EQ(st.groupingLevel, -1);
    EXPECT_EQ(st.partition.groupLabels(0, 0), 777777);
}

} // namespace
} // namespace sorvane
