#include "classification/BandedVotes.h"

#include <stdexcept>

namespace sorvane {

VoteBands findVoteBands(const blitz::Array<std::int32_t, 2>& segments, std::int32_t n, const IntBox& domain,
                        int bandRows)
{
    VoteBands vb{RowBands(domain, bandRows), {}, {}, {}};
    const auto segmentCount = static_cast<std::size_t>(std::max(n, 0));
    vb.owner.assign(segmentCount, -1);
    std::vector<int> segmentLast(segmentCount, 0);
    vb.lastRow.assign(static_cast<std::size_t>(vb.bands.count), 0);
    vb.owned.assign(vb.lastRow.size(), 0);
    const std::ptrdiff_t sc = segments.stride(1);
    for (int band = 0; band < vb.bands.count; ++band) {
        for (int r = vb.bands.first(band); r <= vb.bands.last(band); ++r) {
            const std::int32_t* s = &segments(r, domain.lower[1]);
            for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, s += sc) {
                if (*s < 0)
                    continue;
                if (*s >= n)
                    throw std::invalid_argument("region partition: a segment label reaches the segment count");
                const auto i = static_cast<std::size_t>(*s);
                if (vb.owner[i] == -1) {
                    vb.owner[i] = band;
                    ++vb.owned[static_cast<std::size_t>(band)];
                }
                segmentLast[i] = r;
            }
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
