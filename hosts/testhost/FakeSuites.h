#pragma once
// The host's basic suite and colour-space suite. Suites are served only by their exact name
// and version; every acquire, release and conversion is counted. The conversion is a
// bijection while black is 0: red = max - cyan, green = max - magenta, blue = max - yellow
// (max 255, or 32768 for Convert16), so a CMYK layer with black 0 comes back exactly. No Qt.
// One FakeSuites at a time (the suite functions are plain C functions).

#include "HostInterface.h"

#include <cstdint>
#include <vector>

namespace testhost {

/// The leading RGB component the fake writes (the plug-in must ignore it).
constexpr std::uint8_t kJunk8 = 0xA5;
constexpr std::uint16_t kJunk16 = 0x5A5A;
/// Returned for an unknown suite, a refused count or a planned failure: 'S!Fd'.
constexpr std::int32_t kSuiteError = 0x53214664;

class FakeSuites {
public:
    FakeSuites();
    ~FakeSuites();
    FakeSuites(const FakeSuites&) = delete;
    FakeSuites& operator=(const FakeSuites&) = delete;

    SPBasicSuite* basic() { return &basic_; }

    // Planned failures.
    bool failAcquire = false;
    int failConvertAt = -1; ///< the index of the Convert call that fails, -1 none

    // What the plug-in did.
    int acquires = 0;
    int releases = 0;
    int unknownRequests = 0;       ///< acquires or releases of another name or version
    int refusedConverts = 0;       ///< counts outside 1..32767, or unknown spaces
    int nonZeroLeading = 0;        ///< RGB colours handed in with a leading component
    std::vector<int> convertCounts; ///< the count of every Convert8/Convert16 call, in order
    int held() const { return acquires - releases; }

private:
    static FakeSuites*& current();
    static std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite);
    static std::int32_t releaseSuite(const char* name, std::int32_t version);
    static std::int32_t convert8(std::int16_t source, std::int16_t target, HostColour8* colours,
                                 std::int16_t count);
    static std::int32_t convert16(std::int16_t source, std::int16_t target, HostColour16* colours,
                                  std::int16_t count);
    template <class Colour>
    std::int32_t convert(std::int16_t source, std::int16_t target, Colour* colours, std::int16_t count,
                         std::uint32_t max, std::uint32_t junk);

    SPBasicSuite basic_;
    ColourSpaceSuite colourSpace_;
};

} // namespace testhost
