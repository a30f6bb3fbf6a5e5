#pragma once
// An analysed session over a synthetic image: a dark left half and a light right half,
// each holding two separate discs of one colour (red on the left, blue on the right).

#include "../session/SessionFixture.h"

#include "image/PixelStatus.h"
#include "progress/Clock.h"
#include "session/SvInSession.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace sorvane::testing {

struct Disc {
    int row, column;
    bool contains(int r, int c, int radius) const
    {
        return (r - row) * (r - row) + (c - column) * (c - column) <= radius * radius;
    }
};

inline std::atomic<std::int64_t> gDiscTicks{0};
// A second passes between any two readings, so the throttle lets every report through.
inline std::int64_t discClock() { return gDiscTicks += 1000; }

class DiscImageTest : public SessionTest {
protected:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 48;
    static constexpr int kRadius = 7;
    static constexpr int kHalf = kWidth / 2;   // first column of the right half
    // Left discs 0, 1; right discs 2, 3.
    static constexpr std::array<Disc, 4> kDiscs{{{12, 12}, {34, 26}, {12, 54}, {34, 68}}};

    DiscImageTest() : SessionTest(kWidth, kHeight)
    {
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                client.pixels[std::size_t(r) * kWidth + c] = colourAt(r, c);
        ProgressClock::setForTesting(&discClock, 1000);
        EXPECT_EQ(SvSetEdgeDetectionParameters(session, 0.5f, 4, 0), SvResult::Ok);
    }
    ~DiscImageTest() override { ProgressClock::setForTesting(nullptr, 0); }

    static std::uint32_t rgba(int r, int g, int b) { return 0xFF000000u | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(r); }
    static std::uint32_t colourAt(int r, int c)
    {
        const bool left = c < kHalf;
        for (int i = 0; i < 4; ++i)
            if (kDiscs[std::size_t(i)].contains(r, c, kRadius))
                return i < 2 ? rgba(200, 40, 40) : rgba(40, 40, 200);
        return left ? rgba(30, 30, 30) : rgba(225, 225, 225);
    }

    void analyse() { ASSERT_EQ(SvAnalyseImage(session, nullptr), SvResult::Ok); }

    SvInSession& in(SvSession* s) { return *static_cast<SvInSession*>(s); }
    ClassificationState& state() { return in(session).state(); }

    /// A stroke rectangle of the given size centred on (row, column), without a mask.
    static SvStatusRecord strokeAt(int row, int column, int size = 3)
    {
        return SvStatusRecord{column - size / 2, row - size / 2, size, size, size, 0, nullptr};
    }

    int select(int mode, const SvStatusRecord& stroke, int cls, float strength = 1.0f, int overwrite = 15,
               SvProgressCallback callback = nullptr)
    {
        return SvSelect(mode, status, session, &stroke, cls, overwrite, strength, callback);
    }

    /// The disc's pixels well inside its rim, and the pixels of its half far from every disc.
    std::vector<std::uint8_t> insideDisc(int i)
    {
        std::vector<std::uint8_t> v;
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c)
                if (kDiscs[std::size_t(i)].contains(r, c, kRadius - 2))
                    v.push_back(byte(status, r, c));
        return v;
    }
    std::vector<std::uint8_t> backgroundOf(bool left)
    {
        std::vector<std::uint8_t> v;
        for (int r = 0; r < kHeight; ++r)
            for (int c = left ? 0 : kHalf + 3; c < (left ? kHalf - 3 : kWidth); ++c) {
                bool near = false;
                for (const Disc& d : kDiscs)
                    near = near || d.contains(r, c, kRadius + 3);
                if (!near)
                    v.push_back(byte(status, r, c));
            }
        return v;
    }
    static bool all(const std::vector<std::uint8_t>& v, std::uint8_t b)
    {
        for (std::uint8_t x : v)
            if (x != b)
                return false;
        return !v.empty();
    }
};

} // namespace sorvane::testing
