#include "segmentation/BandedPixelFlood.h"

#include "pool/BandRuns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <vector>

// Why bands. The one flood is order-bound: which cluster takes a pixel follows from every
// edge pushed before it, so it runs on one thread and, at 12 to 48 megapixels, is a large
// part of the analysis on eight workers. A band flooded alone is that flood of its own rows;
// what it cannot see is a cluster reaching it from beyond its rows. The strips between the
// bands are flooded afterwards from both bands' labelled rows, reached at the levels their
// floods reached them at, so a boundary between a cluster from above and one from below
// forms in the strip as it would have; and where the strip shows that one cluster could have
// flooded the other's seed (they meet at or above the lower seed's value, which in one flood
// never happens), the two are joined. What stays different from one flood: a cluster never
// crosses a strip into the band beyond, so a boundary can follow a strip's edge.

namespace sorvane::classification {

namespace {

constexpr int kBands = 8;
constexpr int kStripRows = 32;
constexpr long long kBandedFrom = 1LL << 21;   // pixels; smaller images take the one flood
constexpr int kSlotBits = 27;                  // a label: (slot + 1) << kSlotBits | the slot's own number
constexpr std::int32_t kLocalMask = (1 << kSlotBits) - 1;
constexpr std::int32_t kWall = -2;             // a strip's pixel while the bands flood
constexpr int kRelabelRows = 128;

struct RowRange {
    int first, last;   // frame rows, inclusive
};

// Bands and strips from top to bottom: slot 2 i is band i, slot 2 i + 1 the strip below it.
std::vector<RowRange> slotRows(const IntBox& box, FloodBands cut)
{
    const int rows = box.upper[0] - box.lower[0] + 1;
    const int bandRows = rows - (cut.bands - 1) * cut.stripRows;
    std::vector<RowRange> slots;
    int row = box.lower[0];
    for (int b = 0; b < cut.bands; ++b) {
        const int height = bandRows / cut.bands + (b < bandRows % cut.bands ? 1 : 0);
        slots.push_back({row, row + height - 1});
        row += height;
        if (b + 1 < cut.bands) {
            slots.push_back({row, row + cut.stripRows - 1});
            row += cut.stripRows;
        }
    }
    return slots;
}

std::int32_t slotBase(std::size_t slot) { return static_cast<std::int32_t>((slot + 1) << kSlotBits); }

// The bands' floods, side by side, as one fraction of their step: each band's flood reports
// its own share as it goes (a 48 MP band floods for about a third of a second on a busy
// machine, far longer on one worker), and the sum is reported when it moved forward, one
// report at a time. A stop answered there ends that band's flood as a worker's cancel does.
class BandReports {
public:
    BandReports(ProgressRange range, int bands) : range_(range), inHand_(static_cast<std::size_t>(bands), 0.0f) {}

    bool reporting() const { return range_.target() != nullptr; }

    class Band final : public dravik::utility::NxUI {
    public:
        Band(BandReports& all, std::size_t band) : all_(all), band_(band) {}
        void progress(float fraction, const std::string& message) override { all_.report(band_, fraction, message); }

    private:
        BandReports& all_;
        std::size_t band_;
    };

    void report(std::size_t band, float fraction, const std::string& message)
    {
        const std::lock_guard lock(mutex_);
        inHand_[band] = std::max(inHand_[band], fraction);
        const float f = std::accumulate(inHand_.begin(), inHand_.end(), 0.0f) / static_cast<float>(inHand_.size());
        if (f > reported_) {
            reported_ = f;
            range_.progress(std::min(f, 1.0f), message);
        }
    }

private:
    std::mutex mutex_;
    ProgressRange range_;
    std::vector<float> inHand_;
    float reported_ = 0.0f;
};
std::size_t slotOf(std::int32_t label) { return static_cast<std::size_t>(label >> kSlotBits) - 1; }

class BandedFlood {
public:
    BandedFlood(const PixelFloodGrid& grid, const IntBox& box, FloodBands cut)
        : grid_(grid), box_(box), rows_(slotRows(box, cut)), levels_(rowEnd(box.upper[0])),
          seedValues_(rows_.size()), joins_(rows_.size()), moved_(rows_.size())
    {
        const std::ptrdiff_t r = grid.rowStride;
        const std::ptrdiff_t offsets[8] = {-1, 1, -r, r, r - 1, r + 1, -r - 1, -r + 1};
        std::copy(std::begin(offsets), std::end(offsets), neighbours_);
    }

    void run(LabelAllocator& allocator, ProgressRange range)
    {
        const int bands = static_cast<int>((rows_.size() + 1) / 2);
        for (std::size_t s = 1; s < rows_.size(); s += 2)
            fillRows(rows_[s], kWall);
        BandReports reports(range.split(0.7f), bands);
        runPoolItems(bands, [&](int b) {
            const auto band = static_cast<std::size_t>(b);
            BandReports::Band target(reports, band);
            flood(2 * band, false, reports.reporting() ? ProgressRange(&target) : ProgressRange());
            target.progress(1.0f, std::string());
        });
        runPoolItems(bands - 1, [&](int s) { flood(2 * static_cast<std::size_t>(s) + 1, true, ProgressRange()); }, range.split(0.85f));
        runPoolItems(bands, [&](int b) { invade(2 * static_cast<std::size_t>(b)); }, range.split(0.9f));
        runPoolItems(bands - 1, [&](int s) { invade(2 * static_cast<std::size_t>(s) + 1); }, range.split(0.95f));
        number(allocator);
        runRowBands(box_, kRelabelRows, [&](int first, int last, int) { relabel(first, last); }, range.split(1.0f));
    }

private:
    std::uint32_t at(int row, int column) const
    {
        return static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(row) * grid_.rowStride + column);
    }
    std::uint32_t rowBegin(int row) const { return at(row, box_.lower[1]); }
    std::uint32_t rowEnd(int row) const { return at(row, box_.upper[1]) + 1; }
    int value(std::uint32_t n) const { return grid_.values[static_cast<std::ptrdiff_t>(n) * grid_.valueStep]; }
    int seedValue(std::int32_t label) const { return seedValues_[slotOf(label)][label & kLocalMask]; }

    void fillRows(RowRange r, std::int32_t label)
    {
        for (int i = r.first; i <= r.last; ++i)
            std::fill(grid_.labels + rowBegin(i), grid_.labels + rowEnd(i), label);
    }

    // The unlabelled pixels of r by decreasing value, equal values in storage order.
    SeedList<std::uint32_t> seedsOf(RowRange r) const
    {
        std::array<std::size_t, 257> start{};
        const auto each = [&](auto&& f) {
            for (int i = r.first; i <= r.last; ++i)
                for (std::uint32_t n = rowBegin(i); n < rowEnd(i); ++n)
                    if (grid_.labels[n] == -1)
                        f(n);
        };
        each([&](std::uint32_t n) { ++start[std::size_t(255 - value(n)) + 1]; });
        std::partial_sum(start.begin(), start.end(), start.begin());
        SeedList<std::uint32_t> seeds(start.back());
        each([&](std::uint32_t n) { seeds[start[std::size_t(255 - value(n))]++] = n; });
        return seeds;
    }

    // A band floods its own rows, the strips beside it held as walls. A strip floods from
    // the band above's last row and the band below's first, as their floods reached them,
    // and notes the clusters that meet in it so that one would have flooded the other's seed
    // (the bands are done: their seed values are only read; the strip's grow as it floods).
    void flood(std::size_t slot, bool strip, ProgressRange range)
    {
        const RowRange r = rows_[slot];
        LabelAllocator local{kLocalMask, 0};
        pixelflood::PixelFlood flood(grid_, local);
        flood.filterOnPool(false);
        flood.numberFrom(slotBase(slot), &seedValues_[slot]);
        flood.noteRowLevels(0, static_cast<std::uint32_t>(levels_.size()), levels_.data(), 0, 0, nullptr);
        if (strip) {
            fillRows(r, -1);
            flood.pushLabelledRow(rowBegin(r.first - 1), rowEnd(r.first - 1), levels_.data() + rowBegin(r.first - 1));
            flood.pushLabelledRow(rowBegin(r.last + 1), rowEnd(r.last + 1), levels_.data() + rowBegin(r.last + 1));
            flood.noteJoins([this](std::int32_t label) { return seedValue(label); }, joins_[slot]);
        }
        flood.run(seedsOf(r), range);
    }

    // A cluster of a strip that reaches a pixel of the band beside it above the level the
    // band's own flood reached it at (or at that level, first) would have taken it in one
    // flood, and flooded on from it: such pixels of the band are taken over, highest level
    // first, as far as that leads within the band; where a cluster so reaches another's seed
    // plateau, the two are joined. Then the same from the pixels of the bands so taken into
    // the strips beside them (which the band's clusters had reached through them). Each
    // slot writes only its own rows and reads the others' as the step before left them.
    void invade(std::size_t slot)
    {
        const RowRange r = rows_[slot];
        const bool strip = slot % 2 == 1;
        const std::uint32_t first = rowBegin(r.first), end = rowEnd(r.last);
        std::array<std::vector<std::uint32_t>, 256> taken;   // by level, in order
        std::vector<pixelflood::LabelPair>& joins = joins_[slot];
        std::vector<bool>& moved = moved_[slot];
        moved.assign(end - first, false);
        const auto reach = [&](std::uint32_t u, int level, std::uint32_t w) {
            const std::int32_t a = grid_.labels[u], b = grid_.labels[w];
            if (w < first || w >= end || a == b || a <= 0 || b <= 0)
                return;
            const int edge = std::max(value(u), value(w)) + grid_.tolerance;
            if (pixelflood::floodsTheOthersSeed(level, levels_[w], edge, seedValue(a), seedValue(b)))
                joins.emplace_back(a, b);
            const int l = std::min(level, edge);
            if (l > levels_[w] || (l == levels_[w] && !moved[w - first])) {
                moved[w - first] = true;
                grid_.labels[w] = a;
                levels_[w] = static_cast<std::uint8_t>(l);
                taken[static_cast<std::size_t>(l)].push_back(w);
            }
        };
        // From the row beside the slot (of slot `from`), one step towards it.
        const auto fromRow = [&](int row, std::size_t from, std::ptrdiff_t step) {
            const RowRange f = rows_[from];
            for (std::uint32_t u = rowBegin(row); u < rowEnd(row); ++u) {
                if (strip && !moved_[from][u - rowBegin(f.first)])
                    continue;
                for (const std::ptrdiff_t d : {std::ptrdiff_t{-1}, std::ptrdiff_t{0}, std::ptrdiff_t{1}})
                    reach(u, levels_[u], static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(u) + step + d));
            }
        };
        if (slot > 0)
            fromRow(r.first - 1, slot - 1, grid_.rowStride);
        if (slot + 1 < rows_.size())
            fromRow(r.last + 1, slot + 1, -grid_.rowStride);
        for (int l = 255; l >= 0; --l) {
            std::vector<std::uint32_t>& list = taken[static_cast<std::size_t>(l)];
            for (std::size_t i = 0; i < list.size(); ++i) {   // grows as it is read
                const std::uint32_t v = list[i];
                if (levels_[v] != l)
                    continue;   // taken again from higher up
                for (const std::ptrdiff_t d : neighbours_)
                    reach(v, l, static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(v) + d));
            }
            list = {};
        }
    }

    std::size_t indexOf(std::int32_t label) const { return firsts_[slotOf(label)] + (label & kLocalMask); }

    std::size_t root(std::size_t i)
    {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }

    // One label per joined cluster, in the order of the clusters' first labels.
    void number(LabelAllocator& allocator)
    {
        firsts_.assign(rows_.size() + 1, 0);
        for (std::size_t s = 0; s < rows_.size(); ++s)
            firsts_[s + 1] = firsts_[s] + seedValues_[s].size();
        parent_.resize(firsts_.back());
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
        for (const std::vector<pixelflood::LabelPair>& pairs : joins_)
            for (const auto& [a, b] : pairs) {
                const std::size_t ra = root(indexOf(a)), rb = root(indexOf(b));
                parent_[std::max(ra, rb)] = std::min(ra, rb);
            }
        final_.assign(parent_.size(), 0);
        for (std::size_t i = 0; i < parent_.size(); ++i)
            final_[i] = root(i) == i ? allocator.allocate() : final_[root(i)];
    }

    void relabel(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            for (std::uint32_t n = rowBegin(i); n < rowEnd(i); ++n)
                grid_.labels[n] = final_[indexOf(grid_.labels[n])];
    }

    const PixelFloodGrid grid_;
    const IntBox box_;
    const std::vector<RowRange> rows_;
    std::vector<std::uint8_t, UnsetOnResize<std::uint8_t>> levels_;   // the level each pixel was reached at
    std::vector<std::vector<std::uint8_t>> seedValues_;   // per slot, by its own label
    std::vector<std::vector<pixelflood::LabelPair>> joins_;   // per slot, and the take-overs'
    std::vector<std::vector<bool>> moved_;   // per slot, by pixel from its first: taken over
    std::ptrdiff_t neighbours_[8];
    std::vector<std::size_t> firsts_, parent_;
    std::vector<std::int32_t> final_;
};

} // namespace

bool isBandedCut(int rows, int columns, FloodBands cut)
{
    // Each band at least two strips high; every slot's labels and the slots' numbers within
    // the label's bits.
    if (cut.bands < 2 || cut.stripRows < 1 || rows < cut.bands * 3 * cut.stripRows
        || 2 * cut.bands - 1 > (1 << (31 - kSlotBits)) - 1)
        return false;
    const long long bandRows = (rows - (cut.bands - 1) * cut.stripRows) / cut.bands + 1;
    return std::max<long long>(bandRows, cut.stripRows) * columns < (1LL << kSlotBits);
}

FloodBands floodBandsFor(int rows, int columns)
{
    const FloodBands cut{kBands, kStripRows};
    if (static_cast<long long>(rows) * columns < kBandedFrom || !isBandedCut(rows, columns, cut))
        return {};
    return cut;
}

void floodPixelLabelsInBands(const PixelFloodGrid& grid, const IntBox& box, FloodBands cut,
                             LabelAllocator& allocator, ProgressRange range)
{
    if (!isBandedCut(box.upper[0] - box.lower[0] + 1, box.upper[1] - box.lower[1] + 1, cut))
        throw std::invalid_argument("the flood's bands do not fit the box");
    BandedFlood(grid, box, cut).run(allocator, range);
}

} // namespace sorvane::classification
