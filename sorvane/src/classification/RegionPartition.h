#pragma once
// The region partition: every pixel of the analysis domain gets the group label of its
// feature vector's cluster at the chosen grouping level, and, where segments exist, every
// segment takes the group label most of its pixels carry. Select reads the result.

#include "classification/FeatureHistogram.h"
#include "geometry/Boxes.h"
#include "image/ArrayBoxes.h"
#include "pool/BandRuns.h"
#include "pool/ProcessorCount.h"
#include "pool/RowBands.h"
#include "pool/WorkerPool.h"
#include "progress/ProgressRange.h"

#include <blitz/array.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane {

/// The six feature bytes of a pixel.
using FeatureVector = blitz::TinyVector<std::uint8_t, 6>;

/// Levels 0 .. 6 of the feature histogram pyramid.
constexpr int kGroupingLevels = 7;

/// The partition members of an analysis state. Only a completed build changes them; the
/// labels are rewritten in place while the analysis domain is unchanged, since sub-sessions
/// hold views of them.
struct RegionPartition {
    std::int32_t groupingLevel = -1;   ///< level of the current partition, -1 .. 6
    std::int32_t groupCount = 0;       ///< every label of groupLabels is -1 or below this
    blitz::Array<std::int32_t, 2> groupLabelFrame;   ///< analysis domain grown by 2
    blitz::Array<std::int32_t, 2> groupLabels;       ///< its view over the analysis domain
    /// Per table level, every segment's vote (voteObjectGroups over that level's table
    /// labels), counted by the analysis (countLevelVotes) so that a build at another level
    /// reads each segment's label instead of a table per pixel. Empty where not counted;
    /// the analysis empties them before it changes the segments or the tables.
    std::array<std::vector<std::int32_t>, kGroupingLevels> levelVotes;
};

/// What a build reads. LevelTable maps a key (the feature bytes shifted right by the level;
/// key_type indexable by 0 .. 5) to a signed label, either as a map to bins with a `label`
/// (and `count`) that offers find and end (called from several threads at once, while
/// nothing is added) and try_emplace, or, searched only, through labelOf (SearchOnlyTable).
/// Arrays are shared views, not copies.
template <class LevelTable>
struct PartitionSources {
    blitz::Array<FeatureVector, 2> featureImage;              ///< over the analysis domain
    std::span<LevelTable, kGroupingLevels> levelTables;
    std::span<const std::int32_t, kGroupingLevels> levelCounts;   ///< -1: level not computed
    float imageTol = 1.0f;                                    ///< "imageTol"
    blitz::Array<std::int32_t, 2> segmentLabels;              ///< over the domain when imageTol > 1
    std::int32_t segmentCount = -1;
};

/// The level a requested grouping level builds with: -1 (and below) uses level 0, levels
/// above 6 use 6.
inline int groupingTableLevel(int requested)
{
    return requested < 0 ? 0 : (requested >= kGroupingLevels ? kGroupingLevels - 1 : requested);
}

/// Gives every pixel of the feature image the label of its key in table: the feature bytes
/// shifted right by level. A key the table lacks gets -1 and is added with label -1 and
/// count 0; a table label outside 0 .. levelCount - 1 is written as -1, so that no label
/// reaches Select that its label set cannot index. labels must cover the feature image's
/// domain (same rows and columns). Reports the "partition" checkpoint at rows whose index
/// is a multiple of 1024; may throw SvExCancel from there. Returns levelCount.
template <class LevelTable>
std::int32_t partitionWatershedRegions(const blitz::Array<FeatureVector, 2>& featureImage, LevelTable& table,
                                       int level, std::int32_t levelCount, blitz::Array<std::int32_t, 2>& labels,
                                       ProgressRange range);

/// For each of the n segments, the group label most of its pixels carry in groups (the one
/// that reached the winning count first in storage order; -1 can win); segments without a
/// pixel keep 0. votes is resized to n. Pixels with a negative segment label are skipped;
/// a segment label at or above n throws std::invalid_argument. groups must cover segments'
/// domain. Reports at rows whose index is a multiple of 256; may throw SvExCancel.
void voteObjectGroups(std::int32_t n, std::vector<std::int32_t>& votes, const blitz::Array<std::int32_t, 2>& segments,
                      const blitz::Array<std::int32_t, 2>& groups, ProgressRange range);

/// Counts the segment vote of one table level as voteObjectGroups would over that level's
/// table labels (partitionWatershedRegions), row by row without a label image. Reads the
/// level's table only (adding missing keys as partitionWatershedRegions does), so levels
/// may be counted side by side. Needs segment labels over the feature image's domain;
/// throws std::invalid_argument as buildRegionPartition does for refused inputs.
template <class LevelTable>
void countLevelVotes(const PartitionSources<LevelTable>& sources, int level, std::vector<std::int32_t>& votes);

/// As above, calling rowsDone(fraction of the rows counted) on the counting thread after
/// every kVoteRowsPerReport rows, so that a pool can report while a level is counted.
inline constexpr int kVoteRowsPerReport = 256;
template <class LevelTable, class RowsDone>
void countLevelVotes(const PartitionSources<LevelTable>& sources, int level, std::vector<std::int32_t>& votes,
                     RowsDone&& rowsDone);

/// (Re)builds the partition at groupingTableLevel(requestedLevel) over the feature image's
/// domain. range is the caller's share with its current position; the table pass takes up
/// to 0.3 of it, the segment vote (only when imageTol > 1.0) the rest.
///
/// The labels are computed aside and committed only when the whole build has succeeded:
/// then groupLabels is overwritten in place when its domain is the analysis domain (views
/// held elsewhere see the new labels), or replaced by a fresh frame (margin -1) when it
/// is not; groupCount becomes the level's label count and groupingLevel the requested
/// level clamped to -1 .. 6. A cancellation (SvExCancel), std::bad_alloc or a refused
/// input leaves the partition exactly as it was. Refused inputs (std::invalid_argument):
/// a level whose watershed result is missing (count < 0), segment labels that do not cover
/// the domain while imageTol > 1.0 or that reach segmentCount. Engine thread.
///
/// When imageTol > 1.0 and partition.levelVotes holds the level's votes for segmentCount
/// segments, the labels are taken from them (a pixel with a negative segment label from the
/// table), which gives the same labels as the table pass and the vote in one light pass.
template <class LevelTable>
void buildRegionPartition(RegionPartition& partition, int requestedLevel, const PartitionSources<LevelTable>& sources,
                          ProgressRange range);

// ---- implementation --------------------------------------------------------------

namespace detail {

/// The checkpoint message of the table pass.
const std::string& partitionCheckpoint();

/// Rows per band of the partition's pool; a multiple of every report interval's divisor
/// (1024 is a multiple of it), so a reported row always begins a band.
inline constexpr int kPartitionBandRows = 64;

/// Row fraction of a report: (row - first) / rows in single precision.
inline float rowFraction(int row, int firstRow, int rows)
{
    return static_cast<float>(row - firstRow) / static_cast<float>(rows);
}

void requireSameDomainCover(const IntBox& domain, const blitz::Array<std::int32_t, 2>& array, const char* what);

/// Replaces each label of groups that has a segment (segment s >= 0) by votes[s].
void writeObjectGroups(const std::vector<std::int32_t>& votes, const blitz::Array<std::int32_t, 2>& segments,
                       blitz::Array<std::int32_t, 2>& groups, ProgressRange range);

/// Publishes labels (over the analysis domain) into partition, never throwing once the
/// target storage exists. Reports the rows copied to range every 256 rows, dropping any stop
/// answer: a half-copied partition must not stay.
void commitPartition(RegionPartition& partition, const blitz::Array<std::int32_t, 2>& labels,
                     std::int32_t groupCount, std::int32_t groupingLevel, ProgressRange range = ProgressRange());

} // namespace detail

/// A key a level's table lacked, with the storage index of a pixel that met it: passes that
/// only search the table hand these back, and addLackingKeys adds them by index.
template <class Key>
struct LackingKey {
    std::int64_t pixel;
    Key key;
};

/// A level table that is only ever searched: labelOf answers -1 for a key it lacks, the label
/// a key added unlabelled would have, so nothing is added to it.
template <class LevelTable>
concept SearchOnlyTable = requires(const LevelTable& t, const typename LevelTable::key_type& k) {
    { t.labelOf(k) } -> std::convertible_to<std::int32_t>;
};

namespace detail {

/// The key's bin, added unlabelled and uncounted (label -1, count 0) when the table lacks it.
template <class LevelTable>
auto& unlabelledEntry(LevelTable& table, const typename LevelTable::key_type& key)
{
    auto [it, inserted] = table.try_emplace(key);
    if (inserted) {
        it->second.label = -1;
        it->second.count = 0;
    }
    return it->second;
}

/// Adds the keys in the order of their pixels (stable: a pass's own order for equal
/// indices), so the table gains them as one pass over the pixels would have added them.
template <class LevelTable>
void addLackingKeys(LevelTable& table, std::vector<LackingKey<typename LevelTable::key_type>>& lacking)
{
    if constexpr (!SearchOnlyTable<LevelTable>) {
        std::stable_sort(lacking.begin(), lacking.end(),
                         [](const auto& a, const auto& b) { return a.pixel < b.pixel; });
        for (const auto& k : lacking)
            unlabelledEntry(table, k.key);
    }
}

/// A table that can also be searched by the packed key (byte i of the key in bits 8i .. 8i
/// + 7), which the labeller has at hand.
template <class LevelTable>
concept PackedSearchTable = requires(const LevelTable& t, std::uint64_t p) {
    { t.labelOfPacked(p) } -> std::convertible_to<std::int32_t>;
    t.prefetchPacked(p);
};

/// The six feature bytes of f, each shifted right by shift (0 .. 7), as one word: byte i in
/// bits 8i .. 8i + 7. The bits that cross into the byte below are masked off.
inline std::uint64_t shiftedFeatureWord(const FeatureVector& f, unsigned shift)
{
    const std::uint64_t w = classification::FeatureHistogram::packBytes(f.data());
    return (w >> shift) & (0x010101010101ull * (0xFFull >> shift));
}

/// The table label of one pixel after another along rows: the feature bytes shifted right
/// by the level, looked up in the level's table. Neighbouring pixels often share their key,
/// so the previous lookup's answer is reused (the table is only read, apart from adding
/// missing keys, so it stays valid). Keys are compared as one word, and made into the
/// table's key only for a search.
template <class LevelTable>
class TableLabeller {
public:
    TableLabeller(LevelTable& table, int level, std::int32_t levelCount)
        : table_(table), shift_(static_cast<unsigned>(level)), levelCount_(levelCount)
    {
    }

    std::int32_t operator()(const FeatureVector& f)
    {
        if (!sameKey(f)) {
            if constexpr (PackedSearchTable<LevelTable>)
                remember(table_.labelOfPacked(word_));
            else if constexpr (SearchOnlyTable<LevelTable>)
                remember(table_.labelOf(key()));
            else
                remember(unlabelledEntry(table_, key()).label);
        }
        return lastLabel_;
    }

    /// Asks for the memory where f's search will begin, when the table can say where that
    /// is, so that searches further along a row wait on memory together. Changes nothing.
    void prefetch(const FeatureVector& f) const
    {
        if constexpr (PackedSearchTable<LevelTable>)
            table_.prefetchPacked(shiftedFeatureWord(f, shift_));
    }

    /// As operator(), but the table is only searched, so several labellers may read it at
    /// once: a key it lacks is labelled -1 and appended to lacking with the pixel's index
    /// (a search-only table adds nothing, so it appends nothing).
    template <class Lacking>
    std::int32_t search(const FeatureVector& f, std::int64_t pixel, Lacking& lacking)
    {
        if constexpr (SearchOnlyTable<LevelTable>) {
            return (*this)(f);
        } else {
            if (!sameKey(f)) {
                const typename LevelTable::key_type k = key();
                const auto it = table_.find(k);
                if (it == table_.end()) {
                    lacking.push_back({pixel, k});
                    remember(-1);
                } else {
                    remember(it->second.label);
                }
            }
            return lastLabel_;
        }
    }

private:
    // Makes f's key the current one; answers whether it is the last one looked up.
    bool sameKey(const FeatureVector& f)
    {
        word_ = shiftedFeatureWord(f, shift_);
        return haveLast_ && word_ == lastWord_;
    }
    // The current key as the table's key type.
    typename LevelTable::key_type key() const
    {
        typename LevelTable::key_type k{};
        for (int i = 0; i < 6; ++i)
            k[i] = static_cast<std::uint8_t>(word_ >> (8 * i));
        return k;
    }
    void remember(std::int32_t g)
    {
        lastLabel_ = g >= 0 && g < levelCount_ ? g : -1;
        lastWord_ = word_;
        haveLast_ = true;
    }

    LevelTable& table_;
    unsigned shift_;
    std::int32_t levelCount_;
    std::uint64_t word_ = 0;
    std::uint64_t lastWord_ = 0;
    std::int32_t lastLabel_ = 0;
    bool haveLast_ = false;
};

/// The counting of voteObjectGroups, fed a row at a time. n = the segment count.
class SegmentVote {
public:
    explicit SegmentVote(std::int32_t n);
    /// As above, with room for expectedPairs (segment, group) pairs before the counts grow.
    SegmentVote(std::int32_t n, std::size_t expectedPairs);
    ~SegmentVote();
    SegmentVote(const SegmentVote&) = delete;
    SegmentVote& operator=(const SegmentVote&) = delete;

    /// Counts columns pixels of one row; segment and group labels step by their strides.
    /// Throws std::invalid_argument for a segment label at or above n.
    void countRow(const std::int32_t* segments, std::ptrdiff_t segmentStride, const std::int32_t* groups,
                  std::ptrdiff_t groupStride, int columns);
    /// The votes so far (n entries; 0 for a segment no pixel has met).
    std::vector<std::int32_t>& votes() { return votes_; }
    /// Whether a pixel of segment s (0 <= s < n) has been counted.
    bool met(std::int32_t s) const { return best_[static_cast<std::size_t>(s)] > 0; }

private:
    class Counts;
    void countRun(std::int32_t s, std::int32_t g, std::int64_t run);

    std::int32_t n_;
    std::vector<std::int32_t> votes_;
    std::vector<std::int64_t> best_;
    std::unique_ptr<Counts> counts_;
};

/// The level's votes, if the partition holds them for this many segments; else null.
inline const std::vector<std::int32_t>* preparedVotes(const RegionPartition& partition, int level,
                                                      std::int32_t segmentCount)
{
    const std::vector<std::int32_t>& votes = partition.levelVotes[static_cast<std::size_t>(level)];
    return segmentCount > 0 && votes.size() == static_cast<std::size_t>(segmentCount) ? &votes : nullptr;
}

} // namespace detail

namespace detail {

/// Where the table pass writes: the label of the domain's first pixel and the strides.
struct LabelTarget {
    std::int32_t* first;
    std::ptrdiff_t rowStride, columnStride;
};

/// The table pass over rows firstRow .. lastRow of the domain: each pixel's label from the
/// level's table (-1 for a key the table lacks or a label outside 0 .. levelCount - 1).
/// Keys the table lacks are appended to lacking with their pixel's storage index. The table
/// is only searched, so bands may be labelled at once.
template <class LevelTable>
void labelBandFromTable(const blitz::Array<FeatureVector, 2>& featureImage, LevelTable& table, int level,
                        std::int32_t levelCount, const IntBox& domain, int firstRow, int lastRow, LabelTarget target,
                        std::vector<LackingKey<typename LevelTable::key_type>>& lacking)
{
    // The loop's constants are locals: a label store could alias anything reached through a
    // reference, which would be read again after every pixel.
    const std::ptrdiff_t fc = featureImage.stride(1);
    const std::ptrdiff_t lc = target.columnStride;
    const int columns = domain.upper[1] - domain.lower[1] + 1;
    TableLabeller<LevelTable> labelOf(table, level, levelCount);
    for (int r = firstRow; r <= lastRow; ++r) {
        const FeatureVector* f = &featureImage(r, domain.lower[1]);
        std::int32_t* out = target.first + (r - domain.lower[0]) * target.rowStride;
        const std::int64_t rowIndex = std::int64_t{r - domain.lower[0]} * columns;
        for (int c = 0; c < columns; ++c, f += fc, out += lc)
            *out = labelOf.search(*f, rowIndex + c, lacking);
    }
}

/// Runs labelBand(band) for every band on a pool, handing bands out top to bottom; a band
/// that begins at a row whose index is a multiple of 1024 reports that row (the
/// "partition" checkpoint) under the pool's mutex.
template <class LabelBand>
void labelBandsTopDown(const RowBands& bands, const IntBox& domain, ProgressRange& range, LabelBand labelBand)
{
    const int rows = domain.upper[0] - domain.lower[0] + 1;
    const bool reporting = range.target() != nullptr;
    WorkerPool pool;
    pool.reset(bands.count - 1);
    pool.run(std::min(processorCount(), bands.count), [&](int) {
        return [&] {
            for (;;) {
                const int item = pool.nextItem([&](int i) {
                    const int r = i == -1 ? 0 : bands.first(bands.count - 1 - i);
                    if (i != -1 && reporting && (r & 1023) == 0)
                        range.progress(rowFraction(r, domain.lower[0], rows), partitionCheckpoint());
                });
                if (item == -1)
                    return;
                labelBand(bands.count - 1 - item);
            }
        };
    });
}

} // namespace detail

template <class LevelTable>
std::int32_t partitionWatershedRegions(const blitz::Array<FeatureVector, 2>& featureImage, LevelTable& table,
                                       int level, std::int32_t levelCount, blitz::Array<std::int32_t, 2>& labels,
                                       ProgressRange range)
{
    const IntBox domain = arrayDomain(featureImage);
    if (isBoxEmpty(domain))
        return levelCount;
    detail::requireSameDomainCover(domain, labels, "region partition: the label image does not cover the features");
    // Bands of rows on a pool, where the table is only searched; the keys it lacks are added
    // afterwards.
    const RowBands bands(domain, detail::kPartitionBandRows);
    using Lacking = std::vector<LackingKey<typename LevelTable::key_type>>;
    std::vector<Lacking> missing(static_cast<std::size_t>(bands.count));
    const detail::LabelTarget target{&labels(domain.lower[0], domain.lower[1]), labels.stride(0), labels.stride(1)};
    detail::labelBandsTopDown(bands, domain, range, [&](int band) {
        detail::labelBandFromTable(featureImage, table, level, levelCount, domain, bands.first(band), bands.last(band),
                                   target, missing[static_cast<std::size_t>(band)]);
    });
    Lacking all;
    for (const Lacking& band : missing)
        all.insert(all.end(), band.begin(), band.end());
    detail::addLackingKeys(table, all);
    return levelCount;
}

template <class LevelTable>
void countLevelVotes(const PartitionSources<LevelTable>& sources, int level, std::vector<std::int32_t>& votes)
{
    countLevelVotes(sources, level, votes, [](float) {});
}

template <class LevelTable, class RowsDone>
void countLevelVotes(const PartitionSources<LevelTable>& sources, int level, std::vector<std::int32_t>& votes,
                     RowsDone&& rowsDone)
{
    const std::int32_t levelCount = sources.levelCounts[static_cast<std::size_t>(level)];
    if (levelCount < 0)
        throw std::invalid_argument("region partition: the watershed has not labelled this level");
    const IntBox domain = arrayDomain(sources.featureImage);
    detail::SegmentVote vote(sources.segmentCount);
    if (!isBoxEmpty(domain)) {
        detail::requireSameDomainCover(domain, sources.segmentLabels,
                                       "region partition: the segment labels do not cover the analysis domain");
        detail::TableLabeller<LevelTable> labelOf(sources.levelTables[static_cast<std::size_t>(level)], level,
                                                  levelCount);
        const int columns = domain.upper[1] - domain.lower[1] + 1;
        std::vector<std::int32_t> row(static_cast<std::size_t>(columns));
        const std::ptrdiff_t fc = sources.featureImage.stride(1);
        for (int r = domain.lower[0]; r <= domain.upper[0]; ++r) {
            const FeatureVector* f = &sources.featureImage(r, domain.lower[1]);
            for (int c = 0; c < columns; ++c, f += fc)
                row[static_cast<std::size_t>(c)] = labelOf(*f);
            vote.countRow(&sources.segmentLabels(r, domain.lower[1]), sources.segmentLabels.stride(1), row.data(), 1,
                          columns);
            if ((r - domain.lower[0] + 1) % kVoteRowsPerReport == 0)
                rowsDone(detail::rowFraction(r + 1, domain.lower[0], domain.upper[0] - domain.lower[0] + 1));
        }
    }
    votes.swap(vote.votes());
}

namespace detail {

/// Rows first .. last of the labels of a build from prepared votes: a pixel's segment vote,
/// or its table label where it has no segment, with a labeller of its own. Reports at rows
/// whose index is a multiple of 128 (the table pass every 1024).
template <class LevelTable>
void labelRowsFromVotes(const PartitionSources<LevelTable>& sources, int level, std::int32_t levelCount,
                        const std::vector<std::int32_t>& votes, blitz::Array<std::int32_t, 2>& labels, int first,
                        int last, ProgressRange range)
{
    const IntBox domain = arrayDomain(sources.featureImage);
    TableLabeller<LevelTable> labelOf(sources.levelTables[static_cast<std::size_t>(level)], level, levelCount);
    const int rows = domain.upper[0] - domain.lower[0] + 1;
    const std::ptrdiff_t fc = sources.featureImage.stride(1), sc = sources.segmentLabels.stride(1),
                         lc = labels.stride(1);
    const auto n = static_cast<std::int32_t>(votes.size());
    for (int r = first; r <= last; ++r) {
        if ((r & 127) == 0 && range.target() != nullptr)
            range.progress(rowFraction(r, domain.lower[0], rows), partitionCheckpoint());
        const FeatureVector* f = &sources.featureImage(r, domain.lower[1]);
        const std::int32_t* s = &sources.segmentLabels(r, domain.lower[1]);
        std::int32_t* out = &labels(r, domain.lower[1]);
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, f += fc, s += sc, out += lc) {
            if (*s >= n)
                throw std::invalid_argument("region partition: a segment label reaches the segment count");
            *out = *s >= 0 ? votes[static_cast<std::size_t>(*s)] : labelOf(*f);
        }
    }
}

// Rows per band of labelsFromVotes over a search-only table.
inline constexpr int kVoteLabelBandRows = 128;

/// Every pixel's label at level from the prepared votes: its segment's vote, or the table
/// label for a pixel without a segment. Over a table that is only searched (the analysis's)
/// the rows run in bands on the pool, reporting as bands are done: the pass writes a fresh
/// plane, and on one thread its first touch alone was the tail of an analysis. A table that
/// gains the keys it lacks is labelled on this thread.
template <class LevelTable>
void labelsFromVotes(const PartitionSources<LevelTable>& sources, int level, std::int32_t levelCount,
                     const std::vector<std::int32_t>& votes, blitz::Array<std::int32_t, 2>& labels,
                     ProgressRange range)
{
    const IntBox domain = arrayDomain(sources.featureImage);
    if (isBoxEmpty(domain))
        return;
    if constexpr (SearchOnlyTable<LevelTable>) {
        if (range.target() != nullptr)
            range.progress(0.0f, partitionCheckpoint());
        runRowBands(domain, kVoteLabelBandRows, [&](int first, int last, int) {
            labelRowsFromVotes(sources, level, levelCount, votes, labels, first, last, ProgressRange());
        }, range);
    } else {
        labelRowsFromVotes(sources, level, levelCount, votes, labels, domain.lower[0], domain.upper[0], range);
    }
}

} // namespace detail

template <class LevelTable>
void buildRegionPartition(RegionPartition& partition, int requestedLevel, const PartitionSources<LevelTable>& sources,
                          ProgressRange range)
{
    const int level = groupingTableLevel(requestedLevel);
    const std::int32_t levelCount = sources.levelCounts[static_cast<std::size_t>(level)];
    if (levelCount < 0)
        throw std::invalid_argument("region partition: the watershed has not labelled this level");
    const IntBox domain = arrayDomain(sources.featureImage);
    const bool byObjects = sources.imageTol > 1.0f;
    if (byObjects && !isBoxEmpty(domain))
        detail::requireSameDomainCover(domain, sources.segmentLabels,
                                       "region partition: the segment labels do not cover the analysis domain");

    // Built aside: the committed labels stay whole until the last report has passed.
    blitz::Array<std::int32_t, 2> labels;
    resizeArrayToBox(domain, labels);
    const std::int32_t committedLevel = requestedLevel < 0 ? -1 : level;
    if (const auto* votes = byObjects ? detail::preparedVotes(partition, level, sources.segmentCount) : nullptr) {
        detail::labelsFromVotes(sources, level, levelCount, *votes, labels, range.split(0.85f));
        detail::commitPartition(partition, labels, levelCount, committedLevel, range.split(1.0f));
        return;
    }
    ProgressRange tablePart = range.split(0.3f);
    const std::int32_t groupCount = partitionWatershedRegions(
        sources.featureImage, sources.levelTables[static_cast<std::size_t>(level)], level, levelCount, labels, tablePart);
    if (byObjects) {
        std::vector<std::int32_t> votes;
        voteObjectGroups(sources.segmentCount, votes, sources.segmentLabels, labels, range.split(0.7f));
        detail::writeObjectGroups(votes, sources.segmentLabels, labels, range.split(1.0f));
    }
    detail::commitPartition(partition, labels, groupCount, committedLevel);
}

} // namespace sorvane
