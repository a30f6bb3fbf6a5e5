#include "outline/BoundaryTracer.h"

#include "core/HugePages.h"
#include "pool/BandRuns.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <stdexcept>

namespace sorvane {
namespace {

// Directions as (row, column) steps: e0 down, e1 right, e2 up, e3 left. Crack (P, d) lies
// between P and P + e(d+1) and is travelled along e(d), so P is on its right-hand side.
// Columns of the scan between two reports: the scan goes column by column over the crack
// bits, whose traces take most of the phase.
constexpr int kColumnsPerReport = 256;

constexpr int kStepRow[4] = {1, 0, -1, 0};
constexpr int kStepColumn[4] = {0, 1, 0, -1};

// End vertex of crack (P, d) relative to P: P + (D-offset + (1, 1)) / 2.
constexpr int kEndRow[4] = {1, 0, 0, 1};
constexpr int kEndColumn[4] = {1, 1, 0, 0};

// Neighbour indices of the step tables.
constexpr int kSelf = 0;
constexpr int kAhead = 1;
constexpr int kAcross = 2;
constexpr int kDiagonal = 3;

struct Transition {
    int neighbour;   // the neighbour the walk moves to; negative ends the trace
    int turn;        // quarter turns added to the direction
};

// Indexed [row case][column case]. Row 3 is never selected. Column case 3 means the crack
// between P and the pixel ahead was already walked from the ahead pixel's side: turning
// onto it would end the walk at the other-side check right away, so the (-2, -2) pairs of
// rows 0 and 2 end the trace at once.
constexpr Transition kTraceStepsB[4][4] = {
    {{0, 3}, {1, 0}, {-1, -1}, {-2, -2}},
    {{0, 3}, {3, 1}, {3, 1}, {3, 1}},
    {{0, 3}, {-1, -1}, {-1, -1}, {-2, -2}},
    {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}},
};

constexpr std::uint8_t bit(int d) { return static_cast<std::uint8_t>(1u << d); }

// The four neighbours {self, ahead, across, diagonal} of direction d as coordinate steps
// and as element offsets into the label view and the mark plane.
struct Neighbours {
    int row[4];
    int column[4];
    std::ptrdiff_t label[4];
    std::ptrdiff_t mark[4];
};

struct TraceSteps {
    Neighbours dir[4];
};

TraceSteps buildTraceStepsA(std::ptrdiff_t labelRowStride, std::ptrdiff_t labelColumnStride,
                            std::ptrdiff_t markRowStride, std::ptrdiff_t markColumnStride)
{
    TraceSteps steps{};
    for (int d = 0; d < 4; ++d) {
        const int n = (d + 1) & 3;
        const int rows[4] = {0, kStepRow[d], kStepRow[n], kStepRow[d] + kStepRow[n]};
        const int columns[4] = {0, kStepColumn[d], kStepColumn[n], kStepColumn[d] + kStepColumn[n]};
        Neighbours& nb = steps.dir[d];
        for (int k = 0; k < 4; ++k) {
            nb.row[k] = rows[k];
            nb.column[k] = columns[k];
            nb.label[k] = rows[k] * labelRowStride + columns[k] * labelColumnStride;
            nb.mark[k] = rows[k] * markRowStride + columns[k] * markColumnStride;
        }
    }
    return steps;
}

// A position of the walk: crack (P, d), with P's label element and mark byte.
template <class Label>
struct Crack {
    int row;
    int column;
    int d;
    const Label* label;
    std::uint8_t* mark;
};

template <class Label>
Crack<Label> moved(const Crack<Label>& c, const TraceSteps& steps, int k, int turn)
{
    const Neighbours& nb = steps.dir[c.d];
    return Crack<Label>{c.row + nb.row[k], c.column + nb.column[k], (c.d + turn) & 3, c.label + nb.label[k],
                        c.mark + nb.mark[k]};
}

// One transition; true means stop.
template <class Label>
bool stepCrack(Crack<Label>& c, const TraceSteps& steps)
{
    const Neighbours& nb = steps.dir[c.d];
    const Label self = c.label[0];
    const Label ahead = c.label[nb.label[kAhead]];
    const Label across = c.label[nb.label[kAcross]];
    const Label diagonal = c.label[nb.label[kDiagonal]];

    const int rowCase = diagonal == self ? 1 : (diagonal != across ? 2 : 0);
    int columnCase;
    if (ahead == self)
        columnCase = 1;
    else if (ahead != across)
        columnCase = 2;
    else
        columnCase = (c.mark[nb.mark[kAhead]] & bit((c.d + 1) & 3)) != 0 ? 3 : 0;

    const Transition t = kTraceStepsB[rowCase][columnCase];
    if (t.neighbour < 0)
        return true;
    c = moved(c, steps, t.neighbour, t.turn);
    return false;
}

// True when the walk came back to a crack it travelled (closed loop), false when it stopped
// at a junction or at a crack already travelled from the other side.
template <class Label>
bool followCrack(std::vector<IntPoint>& vertices, Crack<Label>& c, const TraceSteps& steps)
{
    for (;;) {
        vertices.push_back(IntPoint(c.row + kEndRow[c.d], c.column + kEndColumn[c.d]));
        *c.mark |= bit(c.d);
        if (stepCrack(c, steps))
            return false;
        if ((c.mark[steps.dir[c.d].mark[kAcross]] & bit((c.d + 2) & 3)) != 0)
            return false;
        if ((*c.mark & bit(c.d)) != 0)
            return true;
    }
}

// 0 for a closed boundary; 1 for an open one, whose list was turned round so that the object
// that was on the left of the first walk is now on its right (the caller swaps the labels).
template <class Label>
int traceBoundary(std::vector<IntPoint>& vertices, const Crack<Label>& start, const TraceSteps& steps)
{
    Crack<Label> c = start;
    if (followCrack(vertices, c, steps)) {
        const IntPoint first = vertices.front();
        vertices.push_back(first);
        return 0;
    }
    std::reverse(vertices.begin(), vertices.end());
    Crack<Label> other = moved(start, steps, kAcross, 2);
    followCrack(vertices, other, steps);
    return 1;
}

template <class Label>
bool ringIsUniform(const blitz::Array<Label, 2>& labels, const IntBox& grown)
{
    const Label v = labels(grown.lower[0], grown.lower[1]);
    for (int c = grown.lower[1]; c <= grown.upper[1]; ++c)
        if (labels(grown.lower[0], c) != v || labels(grown.upper[0], c) != v)
            return false;
    for (int r = grown.lower[0]; r <= grown.upper[0]; ++r)
        if (labels(r, grown.lower[1]) != v || labels(r, grown.upper[1]) != v)
            return false;
    return true;
}

// Rows per word of the scan's crack bits.
constexpr int kBandRows = 64;

// Where the column-by-column scan can start a trace: for each band of kBandRows rows and
// each column, bit (row - the band's first row) is set where that pixel differs from its
// left (`left`) or upper (`up`) neighbour. Found row by row, so the labels are read in
// storage order; the scan then visits only these pixels, as no other can start a trace.
struct CrackBits {
    int bands = 0;
    std::size_t columns = 0;
    std::vector<std::uint64_t> left;   // [band * columns + column]
    std::vector<std::uint64_t> up;

    std::size_t at(int band, int column) const { return static_cast<std::size_t>(band) * columns + static_cast<std::size_t>(column); }
};

// The bits of rows y0 .. y1 and columns x0 .. x1 (column 0 of the bits is x0). Each band of
// bits is its own words, so the bands are found side by side on the pool.
template <class Label>
CrackBits findCrackBits(const blitz::Array<Label, 2>& labels, int y0, int y1, int x0, int x1)
{
    CrackBits bits;
    bits.bands = (y1 - y0) / kBandRows + 1;
    bits.columns = static_cast<std::size_t>(x1 - x0 + 1);
    bits.left.assign(static_cast<std::size_t>(bits.bands) * bits.columns, 0);
    bits.up.assign(bits.left.size(), 0);
    const std::ptrdiff_t cs = labels.stride(1);
    const std::ptrdiff_t rs = labels.stride(0);
    const Label* origin = &labels(y0, x0);
    const auto findBand = [&](int band) {
        std::uint64_t* left = &bits.left[bits.at(band, 0)];
        std::uint64_t* up = &bits.up[bits.at(band, 0)];
        const int last = std::min(y1 - y0, (band + 1) * kBandRows - 1);
        for (int y = band * kBandRows; y <= last; ++y) {
            const std::uint64_t rowBit = std::uint64_t{1} << (y % kBandRows);
            const Label* l = origin + y * rs;
            for (std::size_t x = 0; x < bits.columns; ++x, l += cs) {
                left[x] |= *l != l[-cs] ? rowBit : 0;
                up[x] |= *l != l[-rs] ? rowBit : 0;
            }
        }
    };
    if (bits.bands == 1)   // a Patch's outline: no threads for it
        findBand(0);
    else
        runPoolItems(bits.bands, findBand);
    return bits;
}

// Traces the boundaries whose first crack is the left (leftCrack) or upper (upCrack) crack
// of pixel at, unless a walk already took that crack from either side.
template <class Label>
void startTraces(const Crack<Label>& at, bool leftCrack, bool upCrack, const TraceSteps& steps,
                 std::vector<BoundaryRecord>& records)
{
    const std::ptrdiff_t leftLabel = steps.dir[3].label[kAhead];
    const std::ptrdiff_t upLabel = steps.dir[2].label[kAhead];
    const std::uint8_t* m = at.mark;
    const auto start = [&](int d, std::ptrdiff_t other) {
        records.push_back(BoundaryRecord{static_cast<std::int32_t>(*at.label), static_cast<std::int32_t>(at.label[other]), {}});
        BoundaryRecord& rec = records.back();
        if (traceBoundary(rec.vertices, Crack<Label>{at.row, at.column, d, at.label, at.mark}, steps) == 1)
            std::swap(rec.rightLabel, rec.leftLabel);
    };
    if (leftCrack && (*m & bit(2)) == 0 && (m[steps.dir[3].mark[kAhead]] & bit(0)) == 0)
        start(2, leftLabel);
    if (upCrack && (*m & bit(1)) == 0 && (m[steps.dir[2].mark[kAhead]] & bit(3)) == 0)
        start(1, upLabel);
}

// The share of the tracing that clearing the marks takes: at 48 MP, on one thread, it took
// longer than the scan that follows.
constexpr float kSetUpShare = 0.3f;
// Bytes of the marks per item of their clearing.
constexpr std::size_t kMarkPartBytes = std::size_t{1} << 20;

// Zeroes the marks on the pool, one part of the plane per item: it is fresh storage, whose
// first touch is most of the cost. range gets the parts done.
void clearMarks(blitz::Array<std::uint8_t, 2>& marks, ProgressRange range)
{
    std::uint8_t* const data = marks.data();
    const auto bytes = static_cast<std::size_t>(marks.numElements());
    if (bytes <= kMarkPartBytes) {   // a Patch's outline: no threads for it
        std::fill(data, data + bytes, std::uint8_t{0});
        return;
    }
    const auto parts = static_cast<int>((bytes + kMarkPartBytes - 1) / kMarkPartBytes);
    runPoolItems(parts, [&](int part) {
        const std::size_t first = static_cast<std::size_t>(part) * kMarkPartBytes;
        std::fill(data + first, data + std::min(bytes, first + kMarkPartBytes), std::uint8_t{0});
    }, range);
}

} // namespace

template <class Label>
void traceRegionBoundaries(const IntBox& domain, std::vector<BoundaryRecord>& records,
                           const blitz::Array<Label, 2>& labels, ProgressRange range)
{
    if (isBoxEmpty(domain))
        return;
    // Compared in 64 bits so that a domain at the int limits cannot wrap while growing.
    const bool covered = static_cast<long long>(labels.lbound(0)) <= static_cast<long long>(domain.lower[0]) - 1 &&
                         static_cast<long long>(labels.lbound(1)) <= static_cast<long long>(domain.lower[1]) - 1 &&
                         static_cast<long long>(labels.ubound(0)) >= static_cast<long long>(domain.upper[0]) + 1 &&
                         static_cast<long long>(labels.ubound(1)) >= static_cast<long long>(domain.upper[1]) + 1;
    if (!covered)
        throw std::invalid_argument("boundary tracing: the label frame does not cover the domain grown by 1");
    const IntBox grown(pointMinusScalar(domain.lower, 1), pointPlusScalar(domain.upper, 1));
    if (!ringIsUniform(labels, grown))
        throw std::invalid_argument("boundary tracing: the ring around the domain holds more than one label");

    const int rows = grown.upper[0] - grown.lower[0] + 1;
    const int columns = grown.upper[1] - grown.lower[1] + 1;
    // Column by column, like the scan: the scan's mark reads follow the storage.
    blitz::Array<std::uint8_t, 2> marks(rows, columns, blitz::ColumnMajorArray<2>());
    // A camera photo's marks lie above the allocator's mapping threshold, so they are fresh
    // pages every time: advised before the clearing first touches them.
    adviseHugePages(marks.data(), static_cast<std::size_t>(marks.numElements()));
    clearMarks(marks, range.split(kSetUpShare));

    const std::ptrdiff_t labelRow = labels.stride(0);
    const std::ptrdiff_t labelColumn = labels.stride(1);
    const std::ptrdiff_t markRow = marks.stride(0);
    const std::ptrdiff_t markColumn = marks.stride(1);
    const TraceSteps steps = buildTraceStepsA(labelRow, labelColumn, markRow, markColumn);
    const Label* labelOrigin = &labels(grown.lower[0], grown.lower[1]);
    std::uint8_t* markOrigin = marks.data();

    const CrackBits cracks = findCrackBits(labels, domain.lower[0], domain.upper[0] + 1, domain.lower[1], domain.upper[1] + 1);
    ProgressRange scan = range.split(1.0f);
    const float scanned = static_cast<float>(columns - 1);   // the domain's columns and the one after
    for (int x = domain.lower[1]; x <= domain.upper[1] + 1; ++x) {
        const int gx = x - grown.lower[1];
        if ((x - domain.lower[1]) % kColumnsPerReport == 0)
            scan.progress(static_cast<float>(x - domain.lower[1]) / scanned);
        for (int band = 0; band < cracks.bands; ++band) {
            const std::uint64_t leftBits = cracks.left[cracks.at(band, x - domain.lower[1])];
            const std::uint64_t upBits = cracks.up[cracks.at(band, x - domain.lower[1])];
            for (std::uint64_t bits = leftBits | upBits; bits != 0; bits &= bits - 1) {
                const int offset = std::countr_zero(bits);
                const int y = domain.lower[0] + band * kBandRows + offset;
                const int gy = y - grown.lower[0];
                const Crack<Label> at{y, x, 0, labelOrigin + gy * labelRow + gx * labelColumn,
                                      markOrigin + gy * markRow + gx * markColumn};
                startTraces(at, ((leftBits >> offset) & 1) != 0, ((upBits >> offset) & 1) != 0, steps, records);
            }
        }
    }
}

template void traceRegionBoundaries<std::int32_t>(const IntBox&, std::vector<BoundaryRecord>&,
                                                  const blitz::Array<std::int32_t, 2>&, ProgressRange);
template void traceRegionBoundaries<std::uint8_t>(const IntBox&, std::vector<BoundaryRecord>&,
                                                  const blitz::Array<std::uint8_t, 2>&, ProgressRange);

} // namespace sorvane
