#include "classification/RegionPartition.h"

#include "pool/BandCopies.h"
#include "pool/MarginFills.h"
#include "progress/UnstoppableReports.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sorvane {

namespace detail {

const std::string& partitionCheckpoint()
{
    static const std::string message =
        checkpointMessage("sorvane/include/classification/GlobalClassification", 168, "partition");
    return message;
}

void requireSameDomainCover(const IntBox& domain, const blitz::Array<std::int32_t, 2>& array, const char* what)
{
    if (!boxEquals(intersectBoxes(arrayDomain(array), domain), domain))
        throw std::invalid_argument(what);
}

void writeObjectGroups(const std::vector<std::int32_t>& votes, const blitz::Array<std::int32_t, 2>& segments,
                       blitz::Array<std::int32_t, 2>& groups, ProgressRange range)
{
    const IntBox domain = arrayDomain(groups);
    if (isBoxEmpty(domain))
        return;
    const int rows = domain.upper[0] - domain.lower[0] + 1;
    const std::ptrdiff_t sc = segments.stride(1), gc = groups.stride(1);
    for (int r = domain.lower[0]; r <= domain.upper[0]; ++r) {
        if ((r & 511) == 0)
            range.progress(rowFraction(r, domain.lower[0], rows));
        const std::int32_t* s = &segments(r, domain.lower[1]);
        std::int32_t* g = &groups(r, domain.lower[1]);
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, s += sc, g += gc)
            if (*s >= 0)   // the vote has already refused labels at or above the count
                *g = votes[static_cast<std::size_t>(*s)];
    }
}

// The share of a commit into a fresh frame that its margin takes (the first touch of the
// frame's pages, which the copy then finds ready), and the rows per band of that fill.
constexpr float kFreshMarginShare = 0.5f;
constexpr int kMarginBandRows = 64;
// Rows per band of the commit's copy.
constexpr int kCommitBandRows = 256;

void commitPartition(RegionPartition& partition, const blitz::Array<std::int32_t, 2>& labels,
                     std::int32_t groupCount, std::int32_t groupingLevel, ProgressRange range)
{
    const IntBox domain = arrayDomain(labels);
    if (!boxEquals(arrayDomain(partition.groupLabels), domain) || partition.groupLabels.size() != labels.size()) {
        // Allocation may fail here; the members are untouched until the new frame is whole.
        blitz::Array<std::int32_t, 2> frame;
        blitz::Array<std::int32_t, 2> view;
        if (!isBoxEmpty(domain)) {
            resizeArrayToBox(IntBox(pointMinusScalar(domain.lower, 2), pointPlusScalar(domain.upper, 2)), frame);
            UnstoppableReports reports(range.split(kFreshMarginShare));
            fillOutsideBoxInBands(frame, domain, std::int32_t{-1}, kMarginBandRows, ProgressRange(&reports));
            view.reference(viewOverBox(frame, domain));
        }
        partition.groupLabelFrame.reference(frame);
        partition.groupLabels.reference(view);
    }
    // In bands on the pool: a copy into fresh pages is mostly their first touch, which on one
    // thread took as long as the level's vote pass on all of them.
    UnstoppableReports reports(range.split(1.0f));
    copyOverBoxInBands(partition.groupLabels, labels, domain, kCommitBandRows, ProgressRange(&reports));
    partition.groupCount = groupCount;
    partition.groupingLevel = groupingLevel;
}

} // namespace detail

namespace detail {

// The vote's pair counts: open addressing with linear probing in one flat table, so a
// count costs no allocation of its own (millions of runs meet a node-based map's malloc
// and pointer chase). Only counts are ever read back, never an order of the pairs. Kept
// at most three quarters full: the analysis counts every level's pairs side by side.
class SegmentVote::Counts {
public:
    explicit Counts(std::size_t expected)
    {
        std::size_t n = 16;
        while (n * 3 < 4 * expected)
            n *= 2;
        slots_.assign(n, Slot{kFree, 0});
    }

    std::int64_t& countOf(std::uint64_t key)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            grow();
        Slot& slot = slots_[find(key)];
        if (slot.key == kFree) {
            slot.key = key;
            ++used_;
        }
        return slot.count;
    }

private:
    // Segment and group + 1 are both below 2^31, so no key has all bits set.
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key;
        std::int64_t count;
    };

    std::size_t find(std::uint64_t key) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i].key != kFree && slots_[i].key != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2, Slot{kFree, 0});
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.key != kFree)
                slots_[find(s.key)] = s;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

SegmentVote::SegmentVote(std::int32_t n)
    : SegmentVote(n, 2 * static_cast<std::size_t>(std::max(n, 0)))   // most segments meet one or two groups
{
}

SegmentVote::SegmentVote(std::int32_t n, std::size_t expectedPairs)
    : n_(n), votes_(n > 0 ? static_cast<std::size_t>(n) : 0, 0), best_(votes_.size(), 0),
      counts_(std::make_unique<Counts>(expectedPairs))
{
}

SegmentVote::~SegmentVote() = default;

void SegmentVote::countRun(std::int32_t s, std::int32_t g, std::int64_t run)
{
    // Pair counts keyed by (segment, group + 1) in one 64-bit word.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(s)) << 32) | std::uint32_t(g + 1);
    std::int64_t& count = counts_->countOf(key);
    count += run;
    // Counting a run of equal pairs at once gives the same winner as counting pixel by
    // pixel: once one of its pixels beats the best, every later pixel of the run does.
    if (count > best_[static_cast<std::size_t>(s)]) {
        best_[static_cast<std::size_t>(s)] = count;
        votes_[static_cast<std::size_t>(s)] = g;
    }
}

void SegmentVote::countRow(const std::int32_t* s, std::ptrdiff_t sc, const std::int32_t* g, std::ptrdiff_t gc,
                           int columns)
{
    std::int32_t runSegment = -1, runGroup = 0;
    std::int64_t run = 0;
    for (int c = 0; c < columns; ++c, s += sc, g += gc) {
        if (*s < 0)
            continue;
        if (*s >= n_)
            throw std::invalid_argument("region partition: a segment label reaches the segment count");
        if (run > 0 && *s == runSegment && *g == runGroup) {
            ++run;
            continue;
        }
        if (run > 0)
            countRun(runSegment, runGroup, run);
        runSegment = *s;
        runGroup = *g;
        run = 1;
    }
    if (run > 0)
        countRun(runSegment, runGroup, run);
}

} // namespace detail

void voteObjectGroups(std::int32_t n, std::vector<std::int32_t>& votes, const blitz::Array<std::int32_t, 2>& segments,
                      const blitz::Array<std::int32_t, 2>& groups, ProgressRange range)
{
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    votes.resize(size, 0);
    const IntBox domain = arrayDomain(segments);
    if (isBoxEmpty(domain))
        return;
    detail::requireSameDomainCover(domain, groups, "region partition: the group labels do not cover the segments");
    detail::SegmentVote vote(n);
    const int rows = domain.upper[0] - domain.lower[0] + 1;
    const int columns = domain.upper[1] - domain.lower[1] + 1;
    for (int r = domain.lower[0]; r <= domain.upper[0]; ++r) {
        if ((r & 255) == 0 && range.target() != nullptr)
            range.progress(detail::rowFraction(r, domain.lower[0], rows));
        vote.countRow(&segments(r, domain.lower[1]), segments.stride(1), &groups(r, domain.lower[1]), groups.stride(1),
                      columns);
    }
    // Segments that met no pixel keep the entries votes already had.
    for (std::size_t s = 0; s < size; ++s)
        if (vote.met(static_cast<std::int32_t>(s)))
            votes[s] = vote.votes()[s];
}

} // namespace sorvane
