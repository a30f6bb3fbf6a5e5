#include "classification/StatePartition.h"

#include "classification/AnalysisState.h"
#include "classification/RegionPartition.h"
#include "pool/ProcessorCount.h"
#include "pool/WorkerPool.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sorvane {
namespace {

using classification::FeatureHistogram;
using classification::FeatureKey;
using classification::HistogramBin;

// The watershed histogram of one level seen as the map the partition looks keys up in.
class FeatureLevelTable {
public:
    using key_type = FeatureKey;

    struct Entry {
        HistogramBin& second;
    };
    struct EntryPointer {
        Entry entry;
        Entry* operator->() { return &entry; }
    };

    // What find answers: end() or the bin, read through ->second as a map's iterator is.
    struct Found {
        const HistogramBin* bin;
        struct ConstEntry {
            const HistogramBin& second;
        };
        struct Arrow {
            ConstEntry entry;
            const ConstEntry* operator->() const { return &entry; }
        };
        Arrow operator->() const { return Arrow{ConstEntry{*bin}}; }
        bool operator==(const Found&) const = default;
    };

    FeatureLevelTable() = default;
    explicit FeatureLevelTable(FeatureHistogram& histogram) : histogram_(&histogram) {}

    std::pair<EntryPointer, bool> try_emplace(const key_type& key)
    {
        // One search when the key is there, which is every pixel's case: the watershed's
        // table of the level was counted from these very pixels.
        const FeatureHistogram::PackedKey packed = FeatureHistogram::pack(key);
        std::uint32_t bin = histogram_->findPacked(packed);
        const bool inserted = bin == FeatureHistogram::kNoBin;
        if (inserted)
            bin = histogram_->insert(packed);
        return {EntryPointer{Entry{histogram_->bin(bin)}}, inserted};
    }

    Found find(const key_type& key) const
    {
        const std::uint32_t bin = histogram_->findPacked(FeatureHistogram::pack(key));
        return Found{bin == FeatureHistogram::kNoBin ? nullptr : &histogram_->bin(bin)};
    }
    Found end() const { return Found{nullptr}; }

private:
    FeatureHistogram* histogram_ = nullptr;
};

// What a build of the state's partition reads; the tables are the watershed's histograms.
struct StateSources {
    std::array<FeatureLevelTable, kGroupingLevels> tables;
    std::array<std::int32_t, kGroupingLevels> counts;
    PartitionSources<FeatureLevelTable> sources;

    explicit StateSources(AnalysisState& state)
        : counts(state.globalClassification.levelResults),
          sources{state.featureImage, tables, counts, state.params.imageTol, state.segmentLabels, state.segmentCount}
    {
        auto& histograms = state.globalClassification.histograms;
        for (std::size_t level = 0; level < tables.size(); ++level)
            tables[level] = FeatureLevelTable(histograms[level]);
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

// Every level's votes, one level per item on a pool: each level reads its own table only.
// Reports the levels done under the pool's mutex.
std::array<std::vector<std::int32_t>, kGroupingLevels> countAllLevelVotes(
    const PartitionSources<FeatureLevelTable>& sources, ProgressRange range)
{
    std::array<std::vector<std::int32_t>, kGroupingLevels> votes;
    WorkerPool pool;
    pool.reset(kGroupingLevels - 1);
    int done = 0;
    auto report = [&](int item) {
        if (item != -1 && range.target() != nullptr)
            range.progress(static_cast<float>(done) / static_cast<float>(kGroupingLevels));
    };
    pool.run(std::min(processorCount(), kGroupingLevels), [&](int) {
        return [&] {
            for (int level = pool.nextItem(report); level != -1; level = pool.nextItem(report)) {
                countLevelVotes(sources, level, votes[static_cast<std::size_t>(level)]);
                pool.locked([&] { ++done; });
            }
        };
    });
    return votes;
}

} // namespace

void compactLevelTables(AnalysisState& state)
{
    for (FeatureHistogram& table : state.globalClassification.histograms)
        table.compact();
}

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

void buildAnalysisPartition(AnalysisState& state, ProgressRange range)
{
    const StateSources s(state);
    RegionPartition& p = state.partition;
    p.levelVotes = {};
    // The votes of the other levels cost a table pass each, which the pool runs side by
    // side; a later build at any level then reads them instead.
    const bool bySegments = state.params.imageTol > 1.0f && state.segmentCount > 0
                         && boxEquals(arrayDomain(state.segmentLabels), state.analysisDomain());
    if (bySegments)
        p.levelVotes = countAllLevelVotes(s.sources, range.split(0.7f));
    build(state, s.sources, state.groupingLevel, range.split(1.0f));
}

} // namespace sorvane
