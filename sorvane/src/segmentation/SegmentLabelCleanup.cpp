#include "segmentation/SegmentLabelCleanup.h"

#include "core/EngineErrors.h"
#include "image/ArrayBoxes.h"
#include "pool/BandRuns.h"
#include "pool/MarginFills.h"

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace sorvane {

namespace {

// Rows per band of the clean-up's pool runs: a band's union-find stays within its own ids,
// and the joins across band boundaries are one row per band.
constexpr int kCleanupBandRows = 64;
// Rows of the serial gap fill between two reports (a 48 MP fill takes about half a second).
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

} // namespace

namespace {

// keepSharedLabels over rows first .. last of domain: pixel x gets K(x) = L(x) when a
// 4-neighbour has its label, which is what the backward walk's writes add up to (each writes
// L of both pixels of an equal pair). The pairs that reach past the right and lower edges
// write there too; each band writes only its own rows (the lowest band the row below
// domain), so the bands run side by side. zeroElsewhere writes 0 over domain where no
// neighbour shares the label (the clean-up's zero-filled K, without a separate fill).
void keepSharedLabelRows(const IntBox& domain, const blitz::Array<std::int32_t, 2>& labels,
                         blitz::Array<std::int32_t, 2>& kept, int first, int last, bool zeroElsewhere)
{
    const std::ptrdiff_t lr = labels.stride(0), lc = labels.stride(1);
    const std::ptrdiff_t kc = kept.stride(1);
    for (int r = first; r <= last; ++r) {
        const std::int32_t* l = &labels(r, domain.lower[1]);
        std::int32_t* k = &kept(r, domain.lower[1]);
        const bool withUp = r > domain.lower[0];
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, l += lc, k += kc) {
            const std::int32_t v = *l;
            const bool shared = l[lc] == v || l[lr] == v || (c > domain.lower[1] && l[-lc] == v) || (withUp && l[-lr] == v);
            if (shared)
                *k = v;
            else if (zeroElsewhere)
                *k = 0;
        }
        // The pair of the last column with the column beyond it.
        if (labels(r, domain.upper[1] + 1) == labels(r, domain.upper[1]))
            kept(r, domain.upper[1] + 1) = labels(r, domain.upper[1]);
    }
    if (last == domain.upper[0]) {
        const int below = domain.upper[0] + 1;
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c)
            if (labels(below, c) == labels(domain.upper[0], c))
                kept(below, c) = labels(domain.upper[0], c);
    }
}

void keepSharedLabelsOnPool(const IntBox& domain, const blitz::Array<std::int32_t, 2>& labels,
                            blitz::Array<std::int32_t, 2>& kept, bool zeroElsewhere, ProgressRange range)
{
    requireCover(labels, domain, "segment label clean-up: the labels do not cover the domain grown by 1");
    requireCover(kept, domain, "segment label clean-up: the working labels do not cover the domain grown by 1");
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int) { keepSharedLabelRows(domain, labels, kept, first, last, zeroElsewhere); },
        range);
}

} // namespace

void keepSharedLabels(const IntBox& domain, const blitz::Array<std::int32_t, 2>& labels,
                      blitz::Array<std::int32_t, 2>& kept)
{
    if (isBoxEmpty(domain))
        return;
    keepSharedLabelsOnPool(domain, labels, kept, false, ProgressRange());
}

void fillLabelGaps(const IntBox& domain, blitz::Array<std::int32_t, 2>& kept, std::int32_t count,
                   ProgressRange range)
{
    if (isBoxEmpty(domain))
        return;
    requireCover(kept, domain, "segment label clean-up: the working labels do not cover the domain grown by 1");
    const std::ptrdiff_t rs = kept.stride(0), cs = kept.stride(1);
    // up, left, right, down, then up-left, up-right, down-left, down-right
    const std::ptrdiff_t direct[4] = {-rs, -cs, cs, rs};
    const std::ptrdiff_t diagonal[4] = {-rs - cs, -rs + cs, rs - cs, rs + cs};
    GapVotes votes(count);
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

namespace {

// The union-find of rows first .. last over the ids of their pixels (storage order over
// domain, so the pixel above has id - width and the left one id - 1). The band's first row
// is not joined with the row above it: every find and join stays within the band's ids.
void joinBandComponents(const IntBox& domain, const blitz::Array<std::int32_t, 2>& kept, std::int32_t* parent,
                        int first, int last)
{
    const std::ptrdiff_t kr = kept.stride(0), kc = kept.stride(1);
    const auto width = static_cast<std::int32_t>(domain.upper[1] - domain.lower[1] + 1);
    std::int32_t id = (first - domain.lower[0]) * width;
    for (int r = first; r <= last; ++r) {
        const std::int32_t* k = &kept(r, domain.lower[1]);
        const bool upInBand = r > first;
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, k += kc, ++id) {
            // Outside the domain K is -2, never equal to a K inside.
            const bool withUp = upInBand && k[-kr] == *k;
            const bool withLeft = k[-kc] == *k;
            // The new id is its own root and larger than every earlier one, so the first
            // join only hangs it below the other root.
            if (withUp) {
                parent[id] = findRoot(parent, id - width);
                // Up and left already share a set through the upper-left pixel.
                if (withLeft && k[-kr - kc] != *k)
                    joinSets(parent, id - 1, id);
            } else if (withLeft) {
                parent[id] = findRoot(parent, id - 1);
            } else {
                parent[id] = id;
            }
        }
    }
}

// Joins the first row of every band but the first with the row above it, in band order.
void joinAcrossBands(const IntBox& domain, const blitz::Array<std::int32_t, 2>& kept, std::int32_t* parent)
{
    const RowBands bands(domain, kCleanupBandRows);
    const std::ptrdiff_t kr = kept.stride(0), kc = kept.stride(1);
    const auto width = static_cast<std::int32_t>(domain.upper[1] - domain.lower[1] + 1);
    for (int b = 1; b < bands.count; ++b) {
        const int r = bands.first(b);
        std::int32_t id = (r - domain.lower[0]) * width;
        const std::int32_t* k = &kept(r, domain.lower[1]);
        for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, k += kc, ++id) {
            if (k[-kr] != *k)
                continue;
            // The left pixel joined the upper-left one, which shares a set with the one above.
            if (k[-kc] == *k && k[-kr - kc] == *k)
                continue;
            joinSets(parent, id - width, id);
        }
    }
}

} // namespace

void relabelComponents(const IntBox& domain, const blitz::Array<std::int32_t, 2>& kept,
                       blitz::Array<std::int32_t, 2>& labels, std::int32_t& count, ProgressRange range)
{
    if (isBoxEmpty(domain)) {
        count = 0;
        return;
    }
    requireCover(kept, domain, "segment label clean-up: the working labels do not cover the domain grown by 1");
    if (!boxEquals(intersectBoxes(arrayDomain(labels), domain), domain))
        throw std::invalid_argument("segment label clean-up: the labels do not cover the domain");
    const std::int64_t rows = std::int64_t(domain.upper[0]) - domain.lower[0] + 1;
    const std::int64_t columns = std::int64_t(domain.upper[1]) - domain.lower[1] + 1;
    if (rows * columns > INT32_MAX)
        throw SizeLimitExceeded("segment label clean-up: provisional ids are 32-bit labels");
    const auto ids = static_cast<std::int32_t>(rows * columns);
    // Uninitialised: every id's entry is written when its pixel is visited.
    const std::unique_ptr<std::int32_t[]> parentTable(new std::int32_t[static_cast<std::size_t>(ids)]);
    std::int32_t* const parent = parentTable.get();

    // Every root is the first id of its set in storage order, whichever band found it, so
    // the final numbering is that of one pass over the whole domain.
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int) { joinBandComponents(domain, kept, parent, first, last); }, range.split(0.6f));
    joinAcrossBands(domain, kept, parent);
    // Parents precede their ids, so one increasing pass turns parents into final labels.
    std::int32_t next = 0;
    for (std::int32_t i = 0; i < ids; ++i) {
        const std::int32_t p = parent[i];
        parent[i] = p == i ? next++ : parent[p];
    }
    range.progress(0.8f);
    const std::ptrdiff_t lc = labels.stride(1);
    const auto width = static_cast<std::int32_t>(columns);
    runRowBands(
        domain, kCleanupBandRows,
        [&](int first, int last, int) {
            const std::int32_t* final = parent + static_cast<std::ptrdiff_t>(first - domain.lower[0]) * width;
            for (int r = first; r <= last; ++r) {
                std::int32_t* l = &labels(r, domain.lower[1]);
                for (int c = domain.lower[1]; c <= domain.upper[1]; ++c, l += lc)
                    *l = *final++;
            }
        },
        range.split(1.0f));
    count = next;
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
    const IntBox frame = arrayDomain(labelFrame);
    blitz::Array<std::int32_t, 2> kept;
    resizeArrayToBox(frame, kept);
    // The steps' shares follow their times at 48 MP on eight workers (the gap fill is serial).
    // K starts at 0: outside domain here, over domain as the first step writes it.
    fillOutsideBoxInBands(kept, domain, 0, kCleanupBandRows, range.split(0.03f));

    fillOutsideBox(labelFrame, domain, 0);
    keepSharedLabelsOnPool(domain, labelFrame, kept, true, range.split(0.15f));
    fillLabelGaps(domain, kept, segmentCount, range.split(0.55f));
    fillOutsideBox(labelFrame, domain, -1);
    fillOutsideBox(kept, domain, -2);
    std::int32_t count = 0;
    relabelComponents(domain, kept, labelFrame, count, range.split(1.0f));
    segmentCount = count;
    range.progress(1.0f);
}

} // namespace sorvane
