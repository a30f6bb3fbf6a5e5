#include "segmentation/SegmentLabelCleanup.h"

#include "core/EngineErrors.h"
#include "core/HugePages.h"
#include "image/ArrayBoxes.h"
#include "pool/BandRuns.h"
#include "pool/RowBands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace sorvane {

namespace {

// Rows per band of the clean-up's pool runs: a band's union-find stays within its own ids,
// and the joins across band boundaries are one row per band.
constexpr int kCleanupBandRows = 64;
// Rows of the serial gap fill between two reports.
constexpr int kGapRowsPerReport = 256;

// True when array covers box grown by 1 on every side; the frame is shrunk rather than the
// box grown, so a domain at the int limits cannot wrap.
bool coversGrownBox(const blitz::Array<std::int32_t, 2>& array, const IntBox& box)
{
    const IntBox frame = arrayDomain(array);
    const IntBox inner(pointPlusScalar(frame.lower, 1), pointMinusScalar(frame.upper, 1));
    return !isBoxEmpty(inner) && boxEquals(intersectBoxes(inner, box), box);
}

void requireCover(const blitz::Array<std::int32_t, 2>& array, const IntBox& box, const char* what)
{
    if (!coversGrownBox(array, box))
        throw std::invalid_argument(what);
}

struct VoteRecord {
    std::int64_t stamp = 0;
    std::int32_t votes = 0;
};

// The vote table of one hole: a record is current only while its stamp is the hole's, so
// the table is never cleared between holes.
class GapVotes {
public:
    explicit GapVotes(std::int32_t count) : table_(count > 0 ? static_cast<std::size_t>(count) : 0) {}

    void begin() { ++stamp_; best_ = 0; }

    // A vote for label v >= 1; returns true when v now leads (and then becomes the fill).
    bool vote(std::int32_t v)
    {
        const auto index = static_cast<std::size_t>(v);
        if (index >= table_.size())   // a label the segment count did not announce
            table_.resize(index + 1);
        VoteRecord& r = table_[index];
        if (r.stamp == stamp_) {
            ++r.votes;
        } else {
            r.stamp = stamp_;
            r.votes = 1;
        }
        if (r.votes > best_) {
            ++best_;
            return true;
        }
        return false;
    }

private:
    std::vector<VoteRecord> table_;
    std::int64_t stamp_ = 0;
    std::int32_t best_ = 0;
};

std::int32_t findRoot(std::int32_t* parent, std::int32_t id)
{
    std::int32_t root = id;
    while (parent[root] != root)
        root = parent[root];
    while (parent[id] != root) {
        const std::int32_t next = parent[id];
        parent[id] = root;
        id = next;
    }
    return root;
}

// Joins two sets; the larger root points to the smaller, so every root is the first id of
// its set in visiting order, which is what makes the final numbering canonical.
void joinSets(std::int32_t* parent, std::int32_t a, std::int32_t b)
{
    const std::int32_t ra = findRoot(parent, a);
    const std::int32_t rb = findRoot(parent, b);
    if (ra < rb)
        parent[rb] = ra;
    else if (rb < ra)
        parent[ra] = rb;
}

// fillLabelGaps with a vote table made beforehand.
void fillLabelGapsWith(const IntBox& domain, blitz::Array<std::int32_t, 2>& kept, GapVotes& votes, ProgressRange range)
{
    const std::ptrdiff_t rs = kept.stride(0), cs = kept.stride(1);
    // up, left, right, down, then up-left, up-right, down-left, down-right
    const std::ptrdiff_t direct[4] = {-rs, -cs, cs, rs};
    const std::ptrdiff_t diagonal[4] = {-rs - cs, -rs + cs, rs - cs, rs + cs};
    const float rows = static_cast<float>(domain.upper[0] - domain.lower[0] + 1);
    for (int r = domain.lower[0]; r <= domain.upper[0]; ++r) {
        if ((r - domain.lower[0]) % kGapRowsPerReport == 0)
            range.progress(static_cast<float>(r - domain.lower[0]) / rows);
        std::int32_t* k = &kept(r, domain.lower[1]);
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, k += cs) {
            if (*k != 0)
                continue;
            votes.begin();
            bool enclosed = true;
            for (int i = 0; i < 4; ++i) {
                std::int32_t& n = k[direct[i]];
                if (n < 1) {
                    // A hole beside another hole or the margin has no labels to vote with:
                    // it and its unlabelled neighbours become one segment of their own.
                    n = -1;
                    *k = -1;
                    for (int j = i + 1; j < 4; ++j)
                        if (k[direct[j]] == 0)
                            k[direct[j]] = -1;
                    enclosed = false;
                    break;
                }
                if (votes.vote(n))
                    *k = n;
            }
            if (!enclosed)
                continue;
            for (const std::ptrdiff_t d : diagonal) {
                const std::int32_t n = k[d];
                if (n >= 1 && votes.vote(n))
                    *k = n;
            }
        }
    }
}

// Rows of the in-place steps' pool runs. A step rewrites the frame as it reads it, and a
// band reads the row above its first and the row below its last, which belong to the bands
// beside it and are rewritten at the same time: so every band keeps copies of its first and
// last rows as they were when the step began (which also serve the joins across bands), and
// its own rolling copies of the rows it reads. A copy spans the domain's columns and one
// beyond on either side; all of them take about 5 / 64 of a plane of labels, so the steps
// need no plane of fresh storage (on a virtual machine a first touch of fresh storage can
// cost more than the clean-up's own work, and the more, the more memory the analysis has
// just given back).
class BandRows {
public:
    static constexpr int kRolling = 3;   // copies 0 .. 2; then the band's first and last rows
    static constexpr int kFirst = kRolling, kLast = kRolling + 1;

    explicit BandRows(const IntBox& domain)
        : bands(domain, kCleanupBandRows), width(domain.upper[1] - domain.lower[1] + 3),
          size_(static_cast<std::size_t>(bands.count) * (kLast + 1) * static_cast<std::size_t>(width)),
          rows_(new std::int32_t[size_])   // every copy is written before it is read
    {
        adviseHugePages(rows_.get(), size_ * sizeof(std::int32_t));
    }

    std::int32_t* row(int band, int which) const
    {
        return rows_.get() + (static_cast<std::size_t>(band) * (kLast + 1) + static_cast<std::size_t>(which)) *
                                 static_cast<std::size_t>(width);
    }

    // Copies row r of frame (columns domain.lower[1] - 1 .. domain.upper[1] + 1) into to.
    void copyOut(const blitz::Array<std::int32_t, 2>& frame, const IntBox& domain, int r, std::int32_t* to) const
    {
        const std::int32_t* from = &frame(r, domain.lower[1] - 1);
        const std::ptrdiff_t step = frame.stride(1);
        for (int i = 0; i < width; ++i, from += step)
            to[i] = *from;
    }

    // Every band's first and last rows of frame as they are now.
    void copyBandEnds(const blitz::Array<std::int32_t, 2>& frame, const IntBox& domain) const
    {
        for (int b = 0; b < bands.count; ++b) {
            copyOut(frame, domain, bands.first(b), row(b, kFirst));
            copyOut(frame, domain, bands.last(b), row(b, kLast));
        }
    }

    const RowBands bands;
    const int width;

private:
    std::size_t size_;
    std::unique_ptr<std::int32_t[]> rows_;
};

// The union-find of relabelComponents. Its ids are provisional component numbers: band b
// numbers from its first pixel's place in storage order over domain, with one new id where
// a pixel joins neither the one above it (within the band) nor the one to its left, so ids
// grow in storage order across the bands, and the table's entries past a band's own count
// are never touched (fresh storage costs only where it is written).
struct ComponentIds {
    explicit ComponentIds(const IntBox& domain)
        : bands(domain, kCleanupBandRows), columns(domain.upper[1] - domain.lower[1] + 1),
          perBand(static_cast<std::size_t>(bands.count))
    {
        const std::int64_t rows = std::int64_t(domain.upper[0]) - domain.lower[0] + 1;
        if (rows * columns > INT32_MAX)
            throw SizeLimitExceeded("segment label clean-up: provisional ids are 32-bit labels");
        parent.reset(new std::int32_t[static_cast<std::size_t>(rows * columns)]);   // written as ids are made
    }

    // The first id band b makes: its first pixel's place in storage order over domain.
    std::int32_t firstId(int band) const { return (bands.first(band) - bands.lower) * columns; }

    const RowBands bands;
    const std::int32_t columns;
    std::vector<std::int32_t> perBand;   // ids made by each band
    std::unique_ptr<std::int32_t[]> parent;
};

// keepSharedLabels over rows first .. last (band `band`), in place: a pixel keeps its label
// when a 4-neighbour has it, else becomes 0. The left neighbour and the one above count only
// inside domain; the right one and the one below also beyond it, as the one backward walk
// over domain pairs them (its writes beyond domain would put back what is there). The labels
// are read from copies as they were: the band's own rows as it goes, the row above its first
// and the row below its last from the bands beside it.
void keepSharedLabelRows(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, const BandRows& rows, int band,
                         int first, int last)
{
    const std::ptrdiff_t lc = labels.stride(1);
    const int end = rows.width - 1;
    const std::int32_t* above = band > 0 ? rows.row(band - 1, BandRows::kLast) : nullptr;
    const std::int32_t* here = rows.row(band, BandRows::kFirst);
    for (int r = first; r <= last; ++r) {
        std::int32_t* copy = rows.row(band, (r - first) % BandRows::kRolling);
        const std::int32_t* below = copy;
        if (r < last || r == domain.upper[0])
            rows.copyOut(labels, domain, r + 1, copy);
        else
            below = rows.row(band + 1, BandRows::kFirst);
        const bool withUp = r > domain.lower[0];
        std::int32_t* l = &labels(r, domain.lower[1]);
        for (int i = 1; i < end; ++i, l += lc) {
            const std::int32_t v = here[i];
            const bool shared = here[i + 1] == v || below[i] == v || (i > 1 && here[i - 1] == v) || (withUp && above[i] == v);
            *l = shared ? v : 0;
        }
        above = here;
        here = below;
    }
}

void keepSharedLabelsInPlace(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, const BandRows& rows,
                             ProgressRange range)
{
    rows.copyBandEnds(labels, domain);
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int band) { keepSharedLabelRows(domain, labels, rows, band, first, last); }, range);
}

// The union-find of rows first .. last (band `band`), in place: K is read from the band's
// copies of its rows, and each pixel's K is replaced by a provisional id of its set. The
// band's first row is not joined with the row above it: every find and join stays within
// the band's ids.
void joinBandComponents(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, const BandRows& rows,
                        ComponentIds& ids, int band, int first, int last)
{
    const std::ptrdiff_t lr = labels.stride(0), lc = labels.stride(1);
    const int end = rows.width - 1;
    std::int32_t* const parent = ids.parent.get();
    const std::int32_t base = ids.firstId(band);
    std::int32_t next = base;
    const std::int32_t* above = nullptr;
    for (int r = first; r <= last; ++r) {
        const int copy = r == first ? BandRows::kFirst : r == last ? BandRows::kLast : (r - first) % 2;
        std::int32_t* here = rows.row(band, copy);
        rows.copyOut(labels, domain, r, here);
        if (r == first && r == last)
            std::copy(here, here + rows.width, rows.row(band, BandRows::kLast));
        std::int32_t* l = &labels(r, domain.lower[1]);
        for (int i = 1; i < end; ++i, l += lc) {
            // Outside the domain K is -2, never equal to a K inside.
            const std::int32_t v = here[i];
            const bool withUp = above != nullptr && above[i] == v;
            const bool withLeft = here[i - 1] == v;
            std::int32_t id;
            if (withUp) {
                id = findRoot(parent, l[-lr]);
                // Up and left already share a set through the upper-left pixel.
                if (withLeft && above[i - 1] != v)
                    joinSets(parent, l[-lc], id);
            } else if (withLeft) {
                id = findRoot(parent, l[-lc]);
            } else {
                id = next++;
                parent[id] = id;
            }
            *l = id;
        }
        above = here;
    }
    ids.perBand[static_cast<std::size_t>(band)] = next - base;
}

// Joins the first row of every band but the first with the row above it, in band order,
// from the bands' copies of K and the ids in the frame.
void joinAcrossBands(const IntBox& domain, const blitz::Array<std::int32_t, 2>& labels, const BandRows& rows,
                     std::int32_t* parent)
{
    const std::ptrdiff_t lr = labels.stride(0), lc = labels.stride(1);
    const int end = rows.width - 1;
    for (int b = 1; b < rows.bands.count; ++b) {
        const std::int32_t* k = rows.row(b, BandRows::kFirst);
        const std::int32_t* up = rows.row(b - 1, BandRows::kLast);
        const std::int32_t* l = &labels(rows.bands.first(b), domain.lower[1]);
        for (int i = 1; i < end; ++i, l += lc) {
            if (up[i] != k[i])
                continue;
            // The left pixel joined the upper-left one, which shares a set with the one above.
            if (k[i - 1] == k[i] && up[i - 1] == k[i])
                continue;
            joinSets(parent, l[-lr], *l);
        }
    }
}

// Turns every id into its final label: the roots in increasing order take 0, 1, ...; every
// other id points to a smaller one, which is final by then. Returns the number of labels.
std::int32_t numberComponents(ComponentIds& ids)
{
    std::int32_t* const parent = ids.parent.get();
    std::int32_t next = 0;
    for (int b = 0; b < ids.bands.count; ++b) {
        const std::int32_t end = ids.firstId(b) + ids.perBand[static_cast<std::size_t>(b)];
        for (std::int32_t i = ids.firstId(b); i < end; ++i) {
            const std::int32_t p = parent[i];
            parent[i] = p == i ? next++ : parent[p];
        }
    }
    return next;
}

void relabelInPlace(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, const BandRows& rows,
                    ComponentIds& ids, std::int32_t& count, ProgressRange range)
{
    // Every root is the first id of its set in storage order, whichever band made it, and
    // the first pixel of every component makes a new id, so the final numbering is that of
    // one pass over the whole domain.
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int band) { joinBandComponents(domain, labels, rows, ids, band, first, last); },
        range.split(0.6f));
    joinAcrossBands(domain, labels, rows, ids.parent.get());
    const std::int32_t labelCount = numberComponents(ids);
    range.progress(0.8f);
    const std::int32_t* const final = ids.parent.get();
    const std::ptrdiff_t lc = labels.stride(1);
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int) {
            for (int r = first; r <= last; ++r) {
                std::int32_t* l = &labels(r, domain.lower[1]);
                for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, l += lc)
                    *l = final[*l];
            }
        },
        range.split(1.0f));
    count = labelCount;
}

} // namespace

void keepSharedLabels(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels)
{
    if (isBoxEmpty(domain))
        return;
    requireCover(labels, domain, "segment label clean-up: the labels do not cover the domain grown by 1");
    const BandRows rows(domain);
    keepSharedLabelsInPlace(domain, labels, rows, ProgressRange());
}

void fillLabelGaps(const IntBox& domain, blitz::Array<std::int32_t, 2>& kept, std::int32_t count,
                   ProgressRange range)
{
    if (isBoxEmpty(domain))
        return;
    requireCover(kept, domain, "segment label clean-up: the working labels do not cover the domain grown by 1");
    GapVotes votes(count);
    fillLabelGapsWith(domain, kept, votes, range);
}

void relabelComponents(const IntBox& domain, blitz::Array<std::int32_t, 2>& labels, std::int32_t& count,
                       ProgressRange range)
{
    if (isBoxEmpty(domain)) {
        count = 0;
        return;
    }
    requireCover(labels, domain, "segment label clean-up: the working labels do not cover the domain grown by 1");
    ComponentIds ids(domain);
    const BandRows rows(domain);
    relabelInPlace(domain, labels, rows, ids, count, range);
}

void cleanSegmentLabels(float imageTol, const IntBox& domain, blitz::Array<std::int32_t, 2>& labelFrame,
                        std::int32_t& segmentCount, ProgressRange range)
{
    if (!(imageTol > 1.0f))
        return;
    if (isBoxEmpty(domain)) {
        segmentCount = 0;
        return;
    }
    requireCover(labelFrame, domain, "segment label clean-up: the label frame does not cover the domain grown by 1");
    // Every working array is made before the labels over domain change.
    ComponentIds ids(domain);
    const BandRows rows(domain);
    GapVotes votes(segmentCount);

    // The steps' shares follow their times at 48 MP on one worker (53, 16 and 136 ms), the pool
    // runs' divided by eight: the gap fill is serial.
    fillOutsideBox(labelFrame, domain, 0);
    keepSharedLabelsInPlace(domain, labelFrame, rows, range.split(0.15f));
    fillLabelGapsWith(domain, labelFrame, votes, range.split(0.45f));
    fillOutsideBox(labelFrame, domain, -2);
    std::int32_t count = 0;
    relabelInPlace(domain, labelFrame, rows, ids, count, range.split(1.0f));
    fillOutsideBox(labelFrame, domain, -1);
    segmentCount = count;
    range.progress(1.0f);
}

} // namespace sorvane
