#pragma once
// A session's analysis state over a small status map written as strings, one character
// per pixel:
//   '#' 0 (outside the work area)   '.' Unassigned   'K' Keep   'D' Delete   'C' Complex
//   'f' Unassigned + ForcedEdge     'p' Unassigned + Protected  'k' Keep + ForcedEdge
//   '+' Keep painted by the last edit (its result byte is Keep)
// The status rows are padded, as the rows of a client's status image are, and the
// padding must never change.

#include "classification/ClassificationState.h"
#include "image/PixelStatus.h"
#include "progress/NxUI.h"
#include "progress/SvExCancel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sorvane::test {

inline std::uint8_t statusByte(char ch)
{
    switch (ch) {
    case '#': return 0;
    case '.': return 1;
    case 'K': case '+': return 2;
    case 'D': return 4;
    case 'C': return 8;
    case 'f': return 17;
    case 'p': return 33;
    case 'k': return 18;
    default: ADD_FAILURE() << "unknown status character " << ch; return 0;
    }
}

inline char statusChar(std::uint8_t s)
{
    switch (s) {
    case 0: return '#';
    case 1: return '.';
    case 2: return 'K';
    case 4: return 'D';
    case 8: return 'C';
    case 17: return 'f';
    case 33: return 'p';
    case 18: return 'k';
    default: return '?';
    }
}

/// The map with '+' shown as the Keep it is.
inline std::vector<std::string> asStatus(std::vector<std::string> rows)
{
    for (auto& row : rows)
        for (auto& ch : row)
            if (ch == '+')
                ch = 'K';
    return rows;
}

struct StatusFixture {
    static constexpr std::uint8_t kPad = 0xEE;
    int width, height;
    std::vector<Rgba8::Pixel> pixels;
    ClassificationState state;
    blitz::Array<std::uint8_t, 2> storage;
    blitz::Array<std::uint8_t, 2> status;

    explicit StatusFixture(const std::vector<std::string>& rows)
        : width(int(rows.at(0).size())), height(int(rows.size())), pixels(std::size_t(width) * height),
          state(nullptr, 1, unownedView(pixels.data(), width, height, width)), storage(height, width + 3)
    {
        storage = kPad;
        status.reference(storage(blitz::Range::all(), blitz::Range(0, width - 1)));
        set(rows);
    }

    /// Writes the map into the status and, for '+', the painted byte into the result buffer.
    void set(const std::vector<std::string>& rows)
    {
        state.statusResult.interior() = 0;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const char ch = rows[std::size_t(r)][std::size_t(c)];
                status(r, c) = statusByte(ch);
                if (ch == '+')
                    state.statusResult.interior()(r, c) = SvPixelStatus::Keep;
            }
    }

    std::vector<std::string> map() const
    {
        std::vector<std::string> rows(std::size_t(height), std::string(std::size_t(width), ' '));
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                rows[std::size_t(r)][std::size_t(c)] = statusChar(status(r, c));
        return rows;
    }

    blitz::Array<std::uint8_t, 2> snapshot() const { return blitz::Array<std::uint8_t, 2>(storage.copy()); }
    bool equals(const blitz::Array<std::uint8_t, 2>& shot) const { return blitz::all(storage == shot); }
};

/// Records every report; throws SvExCancel at report number cancelAt (0-based) if set.
struct Recorder : dravik::utility::NxUI {
    std::vector<float> fractions;
    int cancelAt = -1;
    void progress(float f, const std::string&) override
    {
        const int index = int(fractions.size());
        fractions.push_back(f);
        if (index == cancelAt)
            throw SvExCancel{};
    }
};

} // namespace sorvane::test
