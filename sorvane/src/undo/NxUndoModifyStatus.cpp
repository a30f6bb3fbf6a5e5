#include "undo/NxUndoModifyStatus.h"

#include "core/EngineErrors.h"
#include "image/PixelStatus.h"
#include "image/PixelViews.h"
#include "undo/PendingDirtyBox.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sorvane::classification {
namespace {

// The x of one row: new XOR old over the written bits where both are non-zero, else 0.
// A plain loop over the row, which the compiler vectorises.
void rowChanges(const std::uint8_t* next, const std::uint8_t* old, std::uint8_t writeMask, std::uint8_t* x, int width)
{
    for (int i = 0; i < width; ++i)
        x[i] = (next[i] != 0 && old[i] != 0) ? static_cast<std::uint8_t>((next[i] ^ old[i]) & writeMask) : 0;
}

// How many of the first n bytes at p equal v, eight at a time while they do.
std::size_t leadingEqual(const std::uint8_t* p, std::size_t n, std::uint8_t v)
{
    const std::uint64_t pattern = 0x0101010101010101ull * v;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const std::uint64_t diff = word ^ pattern; diff != 0)
            return i + static_cast<std::size_t>(std::countr_zero(diff) / 8);   // little-endian
    }
    while (i < n && p[i] == v)
        ++i;
    return i;
}

} // namespace

NxUndoModifyStatus::NxUndoModifyStatus(const blitz::Array<std::uint8_t, 2>& newValues,
                                       const blitz::Array<std::uint8_t, 2>& oldValues, std::uint8_t writeMask)
    : box_(arrayDomain(newValues)), statusView_(oldValues)
{
    // The work bits mark previews of mask generation; an undo or redo must never bring
    // such a mark back, so a step holds the class and flag bits only.
    writeMask &= static_cast<std::uint8_t>(kClassBits | kFlagBits);
    if (newValues.extent(0) != oldValues.extent(0) || newValues.extent(1) != oldValues.extent(1))
        throw InvalidArrayError("Undo step views differ in shape");
    const Rows<const std::uint8_t> next = rowsOf(newValues);
    const Rows<const std::uint8_t> old = rowsOf(oldValues);
    if (next.width <= 0 || next.height <= 0)
        return;
    const auto width = static_cast<std::size_t>(next.width);
    std::vector<std::uint8_t> x(width);
    // A row adds at most one run per pixel plus the splits of a run longer than kMaxRun;
    // room for that is made before the row, so the pixel loop never allocates.
    const std::size_t rowRuns = width + width / kMaxRun + 2;

    std::uint32_t length = 0;
    std::uint8_t current = 0;
    for (int y = 0; y < next.height; ++y) {
        if (runs_.capacity() - runs_.size() < rowRuns)
            runs_.reserve(std::max(2 * runs_.capacity(), runs_.size() + rowRuns));
        rowChanges(next.row(y), old.row(y), writeMask, x.data(), next.width);
        std::size_t i = 0;
        while (i < width) {
            if (length == 0)
                current = x[i];
            std::size_t same = leadingEqual(x.data() + i, width - i, current);
            i += same;
            while (same > kMaxRun - length) {
                same -= kMaxRun - length;
                runs_.push_back((kMaxRun << 8) | current);
                length = 0;
            }
            length += static_cast<std::uint32_t>(same);
            if (i < width && length != 0) {
                runs_.push_back((length << 8) | current);
                length = 0;
            }
        }
    }
    if (length != 0)
        runs_.push_back((length << 8) | current);
    // Steps stay in the history for long: keep no more than a quarter spare.
    if (runs_.capacity() > runs_.size() + runs_.size() / 4 + 16)
        runs_.shrink_to_fit();
}

void NxUndoModifyStatus::undo(PendingDirtyBox& dirty)
{
    applyRuns(runs_, statusView_);
    dirty.include(box_);
}

void NxUndoModifyStatus::applyRuns(const std::vector<std::uint32_t>& runs, blitz::Array<std::uint8_t, 2>& status)
{
    const Rows<std::uint8_t> s = rowsOf(status);
    if (s.width <= 0 || s.height <= 0)
        return;
    int y = 0;
    int x = 0;
    for (const std::uint32_t run : runs) {
        std::uint32_t length = run >> 8;
        const std::uint8_t v = static_cast<std::uint8_t>(run & 0xFF);
        if (v == 0) {
            // Unchanged stretches are skipped without touching a byte.
            const std::uint64_t at = std::uint64_t(x) + length;
            y += static_cast<int>(std::min<std::uint64_t>(at / unsigned(s.width), unsigned(s.height)));
            x = static_cast<int>(at % unsigned(s.width));
        } else {
            while (length > 0 && y < s.height) {
                const int n = static_cast<int>(std::min<std::uint32_t>(length, std::uint32_t(s.width - x)));
                std::uint8_t* p = s.row(y) + x;
                for (int i = 0; i < n; ++i)
                    p[i] ^= v;
                length -= static_cast<std::uint32_t>(n);
                x += n;
                if (x == s.width) {
                    x = 0;
                    ++y;
                }
            }
        }
        if (y >= s.height)
            return;
    }
}

} // namespace sorvane::classification
