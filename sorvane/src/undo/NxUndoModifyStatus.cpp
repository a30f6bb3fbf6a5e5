#include "undo/NxUndoModifyStatus.h"

#include "classification/ClassificationState.h"
#include "image/PixelViews.h"

#include <algorithm>

namespace sorvane::classification {
namespace {

// Walks the box in storage order and hands every finished run to emit. The same walk
// counts the runs and then stores them, so the pixel loop never allocates.
template <class Emit>
void walkRuns(Rows<const std::uint8_t> next, Rows<const std::uint8_t> old, std::uint8_t writeMask, Emit&& emit)
{
    std::uint32_t length = 0;
    std::uint8_t current = 0;
    for (int y = 0; y < next.height; ++y) {
        const std::uint8_t* n = next.row(y);
        const std::uint8_t* o = old.row(y);
        for (int x = 0; x < next.width; ++x) {
            const std::uint8_t v = (n[x] != 0 && o[x] != 0) ? static_cast<std::uint8_t>((n[x] ^ o[x]) & writeMask) : 0;
            if (v == current && length < NxUndoModifyStatus::kMaxRun && length != 0) {
                ++length;
            } else {
                if (length != 0)
                    emit((length << 8) | current);
                current = v;
                length = 1;
            }
        }
    }
    if (length != 0)
        emit((length << 8) | current);
}

} // namespace

NxUndoModifyStatus::NxUndoModifyStatus(const blitz::Array<std::uint8_t, 2>& newValues,
                                       const blitz::Array<std::uint8_t, 2>& oldValues, std::uint8_t writeMask)
    : box_(arrayDomain(newValues)), statusView_(oldValues)
{
    if (newValues.extent(0) != oldValues.extent(0) || newValues.extent(1) != oldValues.extent(1))
        throw "Undo step views differ in shape";
    const Rows<const std::uint8_t> next = rowsOf(newValues);
    const Rows<const std::uint8_t> old = rowsOf(oldValues);
    std::size_t count = 0;
    walkRuns(next, old, writeMask, [&](std::uint32_t) { ++count; });
    runs_.reserve(count);
    walkRuns(next, old, writeMask, [&](std::uint32_t run) { runs_.push_back(run); });
}

void NxUndoModifyStatus::undo(ClassificationState& state)
{
    applyRuns(runs_, statusView_);
    state.pendingDirtyBox.include(box_);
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
