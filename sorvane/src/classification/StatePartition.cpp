#include "classification/StatePartition.h"

#include "classification/AnalysisState.h"
#include "classification/BandedVotes.h"
#include "classification/RegionPartition.h"
#include "pool/LevelLatch.h"
#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace sorvane {
namespace {

using classification::FeatureHistogram;
using classification::FeatureKey;

// A level's labels seen as the table the partition searches.
class FeatureLevelTable {
public:
    using key_type = FeatureKey;

    FeatureLevelTable() = default;
    explicit FeatureLevelTable(const classification::LevelLabels& labels) : labels_(&labels) {}

    std::int32_t labelOf(const key_type& key) const { return labels_->labelOf(FeatureHistogram::pack(key)); }
    std::int32_t labelOfPacked(FeatureHistogram::PackedKey p) const { return labels_->labelOf(p); }
    void prefetchPacked(FeatureHistogram::PackedKey p) const { labels_->prefetch(p); }

private:
    const classification::LevelLabels* labels_ = nullptr;
};
static_assert(SearchOnlyTable<FeatureLevelTable> && detail::PackedSearchTable<FeatureLevelTable>);

// What a build of the state's partition reads; the tables are the watershed's level labels.
struct StateSources {
    std::array<FeatureLevelTable, kGroupingLevels> tables;
    std::array<std::int32_t, kGroupingLevels> counts;
    PartitionSources<FeatureLevelTable> sources;

    // Floods still running write the label counts and make each level's labels: then each
    // is taken once its level is announced (LevelsReady), and -1 until then. Without them,
    // the levels flooded and kept as histograms are labelled first.
    explicit StateSources(AnalysisState& state, bool floodsRunning = false)
        : counts(floodsRunning ? std::array<std::int32_t, kGroupingLevels>{-1, -1, -1, -1, -1, -1, -1}
                               : state.globalClassification.levelResults),
          sources{state.featureImage, tables, counts, state.params.imageTol, state.segmentLabels, state.segmentCount}
    {
        auto& g = state.globalClassification;
        if (!floodsRunning)
            g.labelFloodedLevels();
        for (std::size_t level = 0; level < tables.size(); ++level)
            tables[level] = FeatureLevelTable(g.labels[level]);
    }
    StateSources(const StateSources&) = delete;
    StateSources& operator=(const StateSources&) = delete;
};

void build(AnalysisState& state, const PartitionSources<FeatureLevelTable>& sources, int requestedLevel,
           ProgressRange range)
{
    buildRegionPartition(state.partition, requestedLevel, sources, range);
    state.groupingLevel = state.partition.groupingLevel;
    state.groupCount = state.partition.groupCount;
}

// The finest levels are counted in bands of rows: their tables hold most of the bins (1.5
// and 0.5 million of 2.1 million in a 4-megapixel photo), far beyond the caches, so their
// passes take most of the votes' time.
constexpr int kBandedVoteLevels = 2;
constexpr int kVoteBandRows = 128;

// A partition waiting for a level still being flooded reports (and so hears a stop) this often.
constexpr std::chrono::milliseconds kWaitSlice{20};

// One item of the votes' pool: a whole level (band -1) or one band of a level.
struct VoteItem {
    int level;
    int band;
};

// Makes each level readable once: without floods at once; beside the floods, after the
// level is announced, when its label count is taken over from the floods' result.
class LevelsReady {
public:
    LevelsReady(StateSources& s, const AnalysisState& state, LevelLatch* floods)
        : s_(s), state_(state), floods_(floods)
    {
    }

    /// Waits until the level is readable. Between slices of the wait calls
    /// stillWaiting(levels announced so far), which reports and answers false to give the
    /// wait up (its pool was stopped); await then answers false.
    template <class StillWaiting> bool await(int level, StillWaiting&& stillWaiting)
    {
        if (floods_ == nullptr)
            return true;
        for (;;) {
            const LevelLatch::Wait w = floods_->waitFor(level, kWaitSlice);
            if (w == LevelLatch::Wait::Announced)
                break;
            if (w == LevelLatch::Wait::Closed)
                throw std::runtime_error("region partition: the histogram floods ended before this level");
            if (!stillWaiting(floods_->announcedCount()))
                return false;
        }
        const auto l = static_cast<std::size_t>(level);
        std::lock_guard lock(mutex_);
        if (!taken_[l]) {
            s_.counts[l] = state_.globalClassification.levelResults[l];
            taken_[l] = true;
        }
        return true;
    }

private:
    StateSources& s_;
    const AnalysisState& state_;
    LevelLatch* floods_;
    std::mutex mutex_;
    std::array<bool, kGroupingLevels> taken_{};
};

std::vector<VoteItem> voteItems(int bands)
{
    // The coarse levels' whole passes first, the bands fill in behind them, the finest last:
    // beside the floods its table is the last one ready.
    std::vector<VoteItem> items;
    for (int level = kBandedVoteLevels; level < kGroupingLevels; ++level)
        items.push_back(VoteItem{level, -1});
    for (int level = kBandedVoteLevels - 1; level >= 0; --level)
        for (int band = 0; band < bands; ++band)
            items.push_back(VoteItem{level, band});
    return items;
}

// rowsDone(fraction) is told how far a whole level's pass has come.
template <class RowsDone>
void countVoteItem(const PartitionSources<FeatureLevelTable>& sources, const VoteBands& vb, const VoteItem& item,
                   std::vector<std::int32_t>& votes, RowsDone&& rowsDone)
{
    if (item.band < 0) {
        countLevelVotes(sources, item.level, votes, rowsDone);
        return;
    }
    if (sources.levelCounts[static_cast<std::size_t>(item.level)] < 0)
        throw std::invalid_argument("region partition: the watershed has not labelled this level");
    // The level labels are only searched, so a band hands back no lacking key.
    std::vector<LackingKey<FeatureKey>> none;
    countBandVotes(sources, item.level, vb, item.band, votes, none);
}

// Every level's votes on a pool: coarse levels one item each (each reads its own table only),
// fine ones one item per band (their tables only searched). An item waits until its level is
// ready.
std::array<std::vector<std::int32_t>, kGroupingLevels> countAllLevelVotes(
    const PartitionSources<FeatureLevelTable>& sources, LevelsReady& ready, ProgressRange range)
{
    std::array<std::vector<std::int32_t>, kGroupingLevels> votes;
    const VoteBands vb = findVoteBands(sources.segmentLabels, sources.segmentCount,
                                       arrayDomain(sources.featureImage), kVoteBandRows);
    for (int level = 0; level < kBandedVoteLevels; ++level)
        votes[static_cast<std::size_t>(level)].assign(static_cast<std::size_t>(sources.segmentCount), 0);
    const std::vector<VoteItem> items = voteItems(vb.bands.count);
    WorkerPool pool;
    pool.reset(static_cast<int>(items.size()) - 1);
    // Under the pool's lock: items done, and the highest fraction reported, which a wait's
    // reports (items done plus the share of the levels flooded, within the next item's
    // step) may have passed.
    int done = 0;
    float reported = 0.0f;
    const auto n = static_cast<float>(items.size());
    auto reportAt = [&](float f) {
        reported = std::max(reported, f);
        if (range.target() != nullptr)
            range.progress(reported);
    };
    auto report = [&](int item) {
        if (item != -1)
            reportAt(static_cast<float>(done) / n);
    };
    auto stillWaiting = [&](int announced) {
        return pool.takeIfRunning([&] {
            reportAt((static_cast<float>(done) + static_cast<float>(announced) / (kGroupingLevels + 1)) / n);
        });
    };
    // A coarse level's whole pass reports its rows within the next item's step as well: on
    // one worker it was a quarter of a second at 12 MP.
    auto rowsDone = [&](float rows) {
        pool.takeIfRunning([&] { reportAt((static_cast<float>(done) + rows) / n); });
    };
    pool.run(std::min(processorCount(), static_cast<int>(items.size())), [&](int) {
        return [&] {
            for (int i = pool.nextItem(report); i != -1; i = pool.nextItem(report)) {
                const std::size_t k = items.size() - 1 - static_cast<std::size_t>(i);
                if (!ready.await(items[k].level, stillWaiting))
                    return;
                countVoteItem(sources, vb, items[k], votes[static_cast<std::size_t>(items[k].level)], rowsDone);
                pool.locked([&] { ++done; });
            }
        };
    });
    return votes;
}

} // namespace

void rebuildStatePartition(AnalysisState& state, int requestedLevel, ProgressRange range)
{
    const StateSources s(state);
    build(state, s.sources, requestedLevel, range);
}

void setStatePartitionLevel(AnalysisState& state, int requestedLevel, ProgressRange range)
{
    RegionPartition& p = state.partition;
    const bool built = boxEquals(arrayDomain(p.groupLabels), state.analysisDomain());
    if (built && groupingTableLevel(requestedLevel) == groupingTableLevel(p.groupingLevel)) {
        // Levels -1 and 0 read the same table: the labels are already those of the level.
        p.groupingLevel = requestedLevel < 0 ? -1 : groupingTableLevel(requestedLevel);
        state.groupingLevel = p.groupingLevel;
        return;
    }
    rebuildStatePartition(state, requestedLevel, range);
}

void buildAnalysisPartition(AnalysisState& state, ProgressRange range, LevelLatch* floods)
{
    StateSources s(state, floods != nullptr);
    LevelsReady ready(s, state, floods);
    RegionPartition& p = state.partition;
    p.levelVotes = {};
    // The votes of the other levels cost a table pass each, which the pool runs side by
    // side; a later build at any level then reads them instead.
    const bool bySegments = state.params.imageTol > 1.0f && state.segmentCount > 0
                         && boxEquals(arrayDomain(state.segmentLabels), state.analysisDomain());
    if (bySegments)
        p.levelVotes = countAllLevelVotes(s.sources, ready, range.split(0.7f));
    // Without votes the build may still wait for its level: the wait reports where the
    // range stands, so a stop is heard.
    ready.await(groupingTableLevel(state.groupingLevel), [&](int) {
        range.progress(range.current());
        return true;
    });
    build(state, s.sources, state.groupingLevel, range.split(1.0f));
}

} // namespace sorvane
