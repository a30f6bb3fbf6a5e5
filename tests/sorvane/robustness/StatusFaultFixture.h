#pragma once
// Fixtures of the argument, roll-back and consistency checks: a 32 x 24 opaque session with
// its status image, and an analysed soft-disc composite for mask generation. Both drive the
// engine through the facade alone.

#include "sorvane/mask/GenerateFixture.h"
#include "sorvane/session/SessionFixture.h"

#include "progress/Clock.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

namespace sorvane::testing {

/// The session of the fault reports: 32 x 24, every pixel Unassigned.
class SmallSessionTest : public SessionTest {
protected:
    SmallSessionTest() : SessionTest(32, 24) {}
};

/// Every report of a progress object gets through the throttle: each reading of the clock
/// is a second after the last.
inline std::atomic<std::int64_t> gFaultClockTicks{0};
inline std::int64_t faultSteppingClock() { return gFaultClockTicks += 1000; }

class SteppingClock {
public:
    SteppingClock() { ProgressClock::setForTesting(&faultSteppingClock, 1000); }
    ~SteppingClock() { ProgressClock::setForTesting(nullptr, 0); }
};

/// A client callback that stops (2) or runs out of memory (throws std::bad_alloc) at the
/// first report of at least gFailFromPercent.
enum class Stop { Cancel, OutOfMemory };
inline int gFailFromPercent = 101;
inline Stop gStopKind = Stop::Cancel;
inline int stopFromPercent(std::uint8_t percent, int)
{
    if (percent < gFailFromPercent)
        return 0;
    if (gStopKind == Stop::OutOfMemory)
        throw std::bad_alloc();
    return 2;
}

/// The disc composite of mask generation, analysed.
class CompositeSessionTest : public DiscCompositeTest {
protected:
    void SetUp() override
    {
        DiscCompositeTest::SetUp();
        analyse();
    }
    static SvPatchBlend palettePatch(int x, int y, int w, int h)
    {
        SvPatchBlend patch{};
        patch.mask = SvStatusRecord{x, y, w, h, 0, 0, nullptr};
        patch.blendType = 1;
        patch.firstFraction = patch.secondFraction = 0.5f;
        return patch;
    }
};

} // namespace sorvane::testing
