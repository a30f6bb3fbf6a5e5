#include "classification/StatePartition.h"

#include "classification/AnalysisState.h"
#include "classification/RegionPartition.h"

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

} // namespace

void rebuildStatePartition(AnalysisState& state, int requestedLevel, ProgressRange range)
{
    auto& g = state.globalClassification;
    std::array<FeatureLevelTable, kGroupingLevels> tables;
    for (int level = 0; level < kGroupingLevels; ++level)
        tables[static_cast<std::size_t>(level)] = FeatureLevelTable(g.histograms[static_cast<std::size_t>(level)]);
    const std::array<std::int32_t, kGroupingLevels> counts = g.levelResults;
    const PartitionSources<FeatureLevelTable> sources{state.featureImage, tables, counts, state.params.imageTol,
                                                      state.segmentLabels, state.segmentCount};
    buildRegionPartition(state.partition, requestedLevel, sources, range);
    state.groupingLevel = state.partition.groupingLevel;
    state.groupCount = state.partition.groupCount;
}

} // namespace sorvane
