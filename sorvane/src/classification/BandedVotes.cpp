#include "classification/BandedVotes.h"

#include "pool/BandRuns.h"

#include <limits>
#include <optional>
#include <stdexcept>

namespace sorvane {

namespace {

// Rows may be negative, so a segment a band does not hold has this row there.
constexpr int kNoRow = std::numeric_limits<int>::min();

// What one band of rows holds of the segments: per segment the last of its rows that
// holds one of the segment's pixels, kNoRow for none; nothing when a label reaches the count.
std::optional<std::vector<int>> segmentLastRows(const blitz::Array<std::int32_t, 2>& segments,
                                                std::size_t segmentCount, const IntBox& domain, int first, int last)
{
    std::vector<int> lastRow(segmentCount, kNoRow);
    const std::ptrdiff_t sc = segments.stride(1);
    for (int r = first; r <= last; ++r) {
        const std::int32_t* s = &segments(r, domain.lower[1]);
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, s += sc) {
            if (*s < 0)
                continue;
            if (static_cast<std::size_t>(*s) >= segmentCount)
                return std::nullopt;
            lastRow[static_cast<std::size_t>(*s)] = r;
        }
    }
    return lastRow;
}

} // namespace

VoteBands findVoteBands(const blitz::Array<std::int32_t, 2>& segments, std::int32_t n, const IntBox& domain,
                        int bandRows)
{
    VoteBands vb{RowBands(domain, bandRows), {}, {}, {}};
    const auto segmentCount = static_cast<std::size_t>(std::max(n, 0));
    // Each band's segments side by side on the pool (a pass over every label, on one thread
    // a hundredth of the analysis); the owners and reach are then read off band by band.
    std::vector<std::optional<std::vector<int>>> perBand(static_cast<std::size_t>(vb.bands.count));
    runRowBands(domain, bandRows, [&](int first, int last, int band) {
        perBand[static_cast<std::size_t>(band)] = segmentLastRows(segments, segmentCount, domain, first, last);
    });
    // Thrown here, not on a worker, whose exception the pool would turn into a failure.
    for (const std::optional<std::vector<int>>& band : perBand)
        if (!band)
            throw std::invalid_argument("region partition: a segment label reaches the segment count");
    vb.owner.assign(segmentCount, -1);
    std::vector<int> segmentLast(segmentCount, 0);
    vb.lastRow.assign(static_cast<std::size_t>(vb.bands.count), 0);
    vb.owned.assign(vb.lastRow.size(), 0);
    for (int band = 0; band < vb.bands.count; ++band) {
        const std::vector<int>& lastRow = *perBand[static_cast<std::size_t>(band)];
        for (std::size_t i = 0; i < segmentCount; ++i) {
            if (lastRow[i] == kNoRow)
                continue;
            if (vb.owner[i] == -1) {
                vb.owner[i] = band;
                ++vb.owned[static_cast<std::size_t>(band)];
            }
            segmentLast[i] = lastRow[i];
        }
    }
    for (std::size_t i = 0; i < segmentCount; ++i)
        if (vb.owner[i] >= 0) {
            int& last = vb.lastRow[static_cast<std::size_t>(vb.owner[i])];
            last = std::max(last, segmentLast[i]);
        }
    return vb;
}

} // namespace sorvane
