#pragma once
// A level's segment votes counted in bands of rows side by side, with the result of one pass
// in storage order. Each segment is counted by one band only, the band of its first pixel,
// which reads on below its own rows until it has met the segment's last pixel; so every
// segment still meets its pixels in storage order, and its vote, ties included, is the one
// pass's. The fine levels' tables lie far beyond the caches, which makes a pass over them
// slow and worth spreading.

#include "classification/RegionPartition.h"
#include "pool/RowBands.h"

#include <blitz/array.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sorvane {

/// How many pixels ahead along a row a band asks for its table's memory.
inline constexpr int kVotePrefetchAhead = 16;

/// Whether two pixels have the same six feature bytes.
inline bool sameFeatures(const FeatureVector& a, const FeatureVector& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(std::uint8_t) * 6) == 0;
}

/// Which band counts each segment and how far down each band reads.
struct VoteBands {
    RowBands bands;
    std::vector<std::int32_t> owner;   ///< per segment: its band; -1 for a segment without pixels
    std::vector<int> lastRow;          ///< per band: the last row holding a pixel of its segments
    std::vector<std::int32_t> owned;   ///< per band: how many segments it counts
};

/// The bands of bandRows rows over domain for n segments. Throws std::invalid_argument for a
/// segment label at or above n, as the vote does. segments must cover domain.
VoteBands findVoteBands(const blitz::Array<std::int32_t, 2>& segments, std::int32_t n, const IntBox& domain,
                        int bandRows);

/// Counts band's segments at one level into votes (sized to the segment count; only the
/// band's own segments are written, so bands may write the same vector at once). The level's
/// table is only searched; the keys it lacks are appended to lacking, for detail::addLackingKeys.
template <class LevelTable>
void countBandVotes(const PartitionSources<LevelTable>& sources, int level, const VoteBands& vb, int band,
                    std::vector<std::int32_t>& votes,
                    std::vector<LackingKey<typename LevelTable::key_type>>& lacking);

/// countLevelVotes in bands of bandRows rows, one band after another: the pool's work in
/// one thread, for tests.
template <class LevelTable>
void countLevelVotesInBands(const PartitionSources<LevelTable>& sources, int level, int bandRows,
                            std::vector<std::int32_t>& votes);

// ---- implementation --------------------------------------------------------------

template <class LevelTable>
void countBandVotes(const PartitionSources<LevelTable>& sources, int level, const VoteBands& vb, int band,
                    std::vector<std::int32_t>& votes,
                    std::vector<LackingKey<typename LevelTable::key_type>>& lacking)
{
    const std::int32_t levelCount = sources.levelCounts[static_cast<std::size_t>(level)];
    const IntBox domain = arrayDomain(sources.featureImage);
    const auto b = static_cast<std::size_t>(band);
    detail::SegmentVote vote(sources.segmentCount, 2 * static_cast<std::size_t>(vb.owned[b]));
    detail::TableLabeller<LevelTable> labelOf(sources.levelTables[static_cast<std::size_t>(level)], level,
                                              levelCount);
    const int columns = domain.upper[1] - domain.lower[1] + 1;
    // Pixels another band counts get segment -1 here, which the vote skips.
    std::vector<std::int32_t> segmentRow(static_cast<std::size_t>(columns)), groupRow(segmentRow.size());
    const std::ptrdiff_t fc = sources.featureImage.stride(1), sc = sources.segmentLabels.stride(1);
    const int ownLast = vb.bands.last(band);
    const int last = std::max(ownLast, vb.lastRow[b]);
    for (int r = vb.bands.first(band); r <= last; ++r) {
        const FeatureVector* f = &sources.featureImage(r, domain.lower[1]);
        const std::int32_t* s = &sources.segmentLabels(r, domain.lower[1]);
        const std::int64_t rowIndex = std::int64_t{r - domain.lower[0]} * columns;
        // Pixels without a segment are looked up by the band that holds their row, so that
        // every pixel meets the table once, as in one pass.
        const bool ownRow = r <= ownLast;
        const auto counts = [&](std::int32_t segment) {
            return segment >= 0 ? vb.owner[static_cast<std::size_t>(segment)] == band : ownRow;
        };
        for (int c = 0; c < columns; ++c, f += fc, s += sc) {
            const bool mine = counts(*s);
            segmentRow[static_cast<std::size_t>(c)] = mine ? *s : -1;
            if (!mine)
                continue;
            // A pixel with its left neighbour's features meets the labeller's last key, so
            // only a run's first pixel is worth a fetch ahead; below its own rows a band
            // meets mostly the pixels of other bands' segments, which it never looks up.
            if (c + kVotePrefetchAhead < columns && counts(s[kVotePrefetchAhead * sc])
                && !sameFeatures(f[kVotePrefetchAhead * fc], f[(kVotePrefetchAhead - 1) * fc]))
                labelOf.prefetch(f[kVotePrefetchAhead * fc]);
            groupRow[static_cast<std::size_t>(c)] = labelOf.search(*f, rowIndex + c, lacking);
        }
        vote.countRow(segmentRow.data(), 1, groupRow.data(), 1, columns);
    }
    for (std::size_t s = 0; s < votes.size(); ++s)
        if (vb.owner[s] == band)
            votes[s] = vote.votes()[s];
}

template <class LevelTable>
void countLevelVotesInBands(const PartitionSources<LevelTable>& sources, int level, int bandRows,
                            std::vector<std::int32_t>& votes)
{
    if (sources.levelCounts[static_cast<std::size_t>(level)] < 0)
        throw std::invalid_argument("region partition: the watershed has not labelled this level");
    const IntBox domain = arrayDomain(sources.featureImage);
    votes.assign(sources.segmentCount > 0 ? static_cast<std::size_t>(sources.segmentCount) : 0, 0);
    if (isBoxEmpty(domain))
        return;
    detail::requireSameDomainCover(domain, sources.segmentLabels,
                                   "region partition: the segment labels do not cover the analysis domain");
    const VoteBands vb = findVoteBands(sources.segmentLabels, sources.segmentCount, domain, bandRows);
    std::vector<LackingKey<typename LevelTable::key_type>> lacking;
    for (int band = 0; band < vb.bands.count; ++band)
        countBandVotes(sources, level, vb, band, votes, lacking);
    detail::addLackingKeys(sources.levelTables[static_cast<std::size_t>(level)], lacking);
}

} // namespace sorvane
