/*
 * Copies outlines into plain arrays owned by the destination records, and frees them again. One
 * template serves both record types, with the pointsOf overloads choosing the point list. A copy
 * either fills the whole destination or releases its arrays and rethrows, and releaseOutlineArray
 * is the matching cleanup after success.
 */
#include "outline/OutlineExport.h"

#include <cstdint>
#include <stdexcept>

namespace sorvane {
namespace {

const std::vector<FloatPoint>& pointsOf(const OutlineRecord& r) { return r.points; }
const std::vector<IntPoint>& pointsOf(const BoundaryRecord& r) { return r.vertices; }

template <class Record>
void copyRecords(SvOutline* destination, const Record* first, const Record* last)
{
    const std::ptrdiff_t count = last - first;
    // Clearing every entry first means that those never reached before a failure also hold null.
    for (std::ptrdiff_t i = 0; i < count; ++i)
        destination[i] = SvOutline{nullptr, 0, 0};
    // Counts finished entries only, so the handler frees exactly the arrays already stored in
    // destination.
    std::ptrdiff_t done = 0;
    try {
        for (; done < count; ++done) {
            const auto& pts = pointsOf(first[done]);
            // Half of INT32_MAX keeps the number of coordinates, 2n, within int32 as well.
            if (pts.size() > static_cast<std::size_t>(INT32_MAX / 2))
                throw std::length_error("outline export: too many points for one outline");
            float* xy = new float[2 * pts.size()];
            for (std::size_t k = 0; k < pts.size(); ++k) {
                // Points are stored as (row, column), so row 3, column 7 is written as 7, 3.
                xy[2 * k] = static_cast<float>(pts[k][1]);
                xy[2 * k + 1] = static_cast<float>(pts[k][0]);
            }
            destination[done] = SvOutline{xy, static_cast<std::int32_t>(pts.size()), 0};
        }
    } catch (...) {
        for (std::ptrdiff_t i = 0; i < done; ++i) {
            delete[] destination[i].points;
            destination[i] = SvOutline{nullptr, 0, 0};
        }
        throw;
    }
}

} // namespace

void copyOutlineRecords(SvOutline* destination, const OutlineRecord* first, const OutlineRecord* last)
{
    copyRecords(destination, first, last);
}

void copyOutlineRecords(SvOutline* destination, const BoundaryRecord* first, const BoundaryRecord* last)
{
    copyRecords(destination, first, last);
}

void releaseOutlineArray(SvOutline* outlines, int count)
{
    if (outlines == nullptr)
        return;
    // An entry left null is harmless here, since delete[] ignores null.
    for (int i = 0; i < count; ++i)
        delete[] outlines[i].points;
    delete[] outlines;
}

} // namespace sorvane
