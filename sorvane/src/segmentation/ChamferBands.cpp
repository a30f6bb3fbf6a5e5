#include "segmentation/ChamferBands.h"

#include "pool/BandRuns.h"
#include "pool/RowBands.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace sorvane::classification {

namespace {

constexpr std::int64_t kChamferStraight = 70;
constexpr std::int64_t kChamferDiagonal = 99;

// One row of a scan in direction d (+1 or -1): p is the row's first pixel in that direction,
// back the same column of the row scanned before it; both rows have their margin pixels.
// Sums in 64 bits: widths may be near the 32-bit limit when the window is small.
void chamferRow(std::int32_t* p, const std::int32_t* back, int columns, int d)
{
    for (int m = 0; m < columns; ++m, p += d, back += d) {
        std::int64_t v = *p;
        v = std::min(v, std::int64_t{p[-d]} + kChamferStraight);
        v = std::min(v, std::int64_t{back[-d]} + kChamferDiagonal);
        v = std::min(v, std::int64_t{back[0]} + kChamferStraight);
        v = std::min(v, std::int64_t{back[d]} + kChamferDiagonal);
        *p = static_cast<std::int32_t>(v);
    }
}

// Rows a band scans between two reports: at 48 MP a scan's bands are few and tall (their
// height grows with the rows they rescan), each taking a good part of a second.
constexpr int kRowsPerReport = 32;

// The rows the bands of one scan have done, rescanned ones included, as a share of them all:
// the bands report side by side, one at a time.
class ScanRowReports {
public:
    ScanRowReports(ProgressRange range, std::int64_t rows) : range_(range), rows_(std::max<std::int64_t>(rows, 1)) {}

    void add(int rows)
    {
        std::lock_guard lock(mutex_);
        done_ += rows;
        range_.progress(static_cast<float>(static_cast<double>(done_) / static_cast<double>(rows_)));
    }

private:
    std::mutex mutex_;
    ProgressRange range_;
    std::int64_t rows_;
    std::int64_t done_ = 0;
};

// One scan in direction d. Each band's rows to rescan are copied before any band writes
// (they are the bands' before it, which the scan changes), from the farthest one, which
// stays as it is like the margin row of the one scan, to the one next to the band.
void chamferScan(blitz::Array<std::int32_t, 2>& w, const IntBox& box, int d, int bandRows, int contextRows,
                 ProgressRange range)
{
    const RowBands bands(box, bandRows);
    const int columns = box.upper[1] - box.lower[1] + 1;
    const std::size_t frameColumns = static_cast<std::size_t>(columns) + 2;
    const std::ptrdiff_t stride = w.stride(0);
    std::int32_t* const origin = &w(box.lower[0], box.lower[1] - 1);   // the first row's left margin pixel
    const auto frameRow = [&](int i) { return origin + static_cast<std::ptrdiff_t>(i - box.lower[0]) * stride; };
    const int marginRow = d > 0 ? box.lower[0] - 1 : box.upper[0] + 1;
    const std::ptrdiff_t firstColumn = d > 0 ? 1 : columns;   // in a frame row

    // The copies only read the frame, so they run on the pool too: with a long reach they
    // are tens of megabytes.
    std::vector<std::vector<std::int32_t>> context(static_cast<std::size_t>(bands.count));
    runPoolItems(bands.count, [&](int band) {
        const int start = d > 0 ? bands.first(band) : bands.last(band);
        const std::int64_t far = std::int64_t{start} - d * (std::int64_t{contextRows} + 1);
        const int reach = d > 0 ? static_cast<int>(std::max<std::int64_t>(marginRow, far))
                                : static_cast<int>(std::min<std::int64_t>(marginRow, far));
        const int n = (start - reach) * d;
        std::vector<std::int32_t>& rows = context[static_cast<std::size_t>(band)];
        rows.resize(static_cast<std::size_t>(n) * frameColumns);
        for (int k = 0; k < n; ++k) {
            const std::int32_t* from = frameRow(reach + d * k);
            std::copy(from, from + frameColumns, rows.begin() + static_cast<std::ptrdiff_t>(k * frameColumns));
        }
    }, range.split(0.2f));
    std::int64_t scanned = 0;   // every band's rescanned rows and its own
    for (const std::vector<std::int32_t>& rows : context)
        scanned += static_cast<std::int64_t>(rows.size() / frameColumns) - 1;
    scanned += box.upper[0] - box.lower[0] + 1;
    ScanRowReports reports(range.split(1.0f), scanned);
    runRowBands(box, bandRows, [&](int first, int last, int band) {
        std::vector<std::int32_t>& rows = context[static_cast<std::size_t>(band)];
        int unreported = 0;
        const auto rowDone = [&] {
            if (++unreported == kRowsPerReport)
                reports.add(std::exchange(unreported, 0));
        };
        const std::size_t n = rows.size() / frameColumns;
        for (std::size_t k = 1; k < n; ++k) {
            chamferRow(&rows[k * frameColumns] + firstColumn, &rows[(k - 1) * frameColumns] + firstColumn, columns, d);
            rowDone();
        }
        const std::int32_t* back = &rows[(n - 1) * frameColumns] + firstColumn;
        const int from = d > 0 ? first : last;
        const int to = d > 0 ? last : first;
        for (int i = from;; i += d) {
            std::int32_t* p = frameRow(i) + firstColumn;
            chamferRow(p, back, columns, d);
            back = p;
            rowDone();
            if (i == to)
                break;
        }
        if (unreported > 0)
            reports.add(unreported);
    });
}

} // namespace

int chamferContextRows(std::int32_t lowest, std::int32_t highest)
{
    if (highest < lowest)
        return 0;
    const std::int64_t rows = (std::int64_t{highest} - lowest) / kChamferStraight + 1;
    return static_cast<int>(std::min<std::int64_t>(rows, INT_MAX - 1));
}

void chamferInBands(blitz::Array<std::int32_t, 2>& w, const IntBox& box, int bandRows, int contextRows,
                    ProgressRange range)
{
    if (isBoxEmpty(box))
        return;
    // Every band reads at least the row before it (the margin row for the first).
    const int rows = std::max(bandRows, 1);
    const int context = std::max(contextRows, 0);
    chamferScan(w, box, 1, rows, context, range.split(0.5f));
    chamferScan(w, box, -1, rows, context, range.split(1.0f));
}

} // namespace sorvane::classification
