/*
 * Plays the host's suite functions and records how they are used. The functions are static and
 * carry no object, so they reach the counters through current(), which the constructor sets and
 * the destructor clears; they may be called only in between. Acquiring hands out a pointer to a
 * member of the live object, and both conversion entry points forward to one template with their
 * own maximum and junk value.
 */
#include "FakeSuites.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace testhost {

FakeSuites*& FakeSuites::current()
{
    static FakeSuites* suites = nullptr;
    return suites;
}

FakeSuites::FakeSuites()
    : basic_{&FakeSuites::acquireSuite, &FakeSuites::releaseSuite},
      colourSpace_{&FakeSuites::convert8, &FakeSuites::convert16}
{
    current() = this;
}

FakeSuites::~FakeSuites()
{
    current() = nullptr;
}

namespace {

bool isColourSpaceSuite(const char* name, std::int32_t version)
{
    return name && std::strcmp(name, kHostColourSpaceSuiteName) == 0
        && version == kHostColourSpaceSuiteVersion;
}

} // namespace

std::int32_t FakeSuites::acquireSuite(const char* name, std::int32_t version, const void** suite)
{
    FakeSuites* self = current();
    // A null result pointer counts as an unknown request even when name and version match.
    if (!isColourSpaceSuite(name, version) || !suite) {
        ++self->unknownRequests;
        return kSuiteError;
    }
    // A planned failure leaves acquires alone, so held() stays balanced for a caller that rightly
    // releases nothing.
    if (self->failAcquire)
        return kSuiteError;
    ++self->acquires;
    *suite = &self->colourSpace_;
    return 0;
}

std::int32_t FakeSuites::releaseSuite(const char* name, std::int32_t version)
{
    FakeSuites* self = current();
    if (!isColourSpaceSuite(name, version)) {
        ++self->unknownRequests;
        return kSuiteError;
    }
    // Releases are not matched against acquires here; one too many makes held() negative.
    ++self->releases;
    return 0;
}

std::int32_t FakeSuites::convert8(std::int16_t source, std::int16_t target, HostColour8* colours,
                                  std::int16_t count)
{
    return current()->convert(source, target, colours, count, 255, kJunk8);
}

std::int32_t FakeSuites::convert16(std::int16_t source, std::int16_t target, HostColour16* colours,
                                   std::int16_t count)
{
    return current()->convert(source, target, colours, count, 32768, kJunk16);
}

template <class Colour>
std::int32_t FakeSuites::convert(std::int16_t source, std::int16_t target, Colour* colours,
                                 std::int16_t count, std::uint32_t max, std::uint32_t junk)
{
    using Component = std::remove_reference_t<decltype(colours->component[0])>;
    const bool cmykToRgb = source == kHostSpaceCMYK && target == kHostSpaceRGB;
    const bool rgbToCmyk = source == kHostSpaceRGB && target == kHostSpaceCMYK;
    // A 16-bit count cannot exceed 32767; a wrapped one arrives as 0 or negative.
    if (count < 1 || !colours || !(cmykToRgb || rgbToCmyk)) {
        ++refusedConverts;
        return kSuiteError;
    }
    // The index is taken before the push, so the first accepted call is 0. Refused calls returned
    // above and use up no index.
    const int index = static_cast<int>(convertCounts.size());
    convertCounts.push_back(count);
    // The failing call is already in convertCounts, but its colours are left unchanged.
    if (index == failConvertAt)
        return kSuiteError;
    for (int i = 0; i < count; ++i) {
        Component* c = colours[i].component;
        const auto inverse = [max](std::uint32_t v, std::uint32_t k) {
            // The sum is capped before the subtraction, which would otherwise wrap: with max 255,
            // v 200 and k 100 give 255 - 255 = 0.
            return static_cast<Component>(max - std::min<std::uint32_t>(max, v + k));
        };
        if (cmykToRgb) {
            const std::uint32_t k = c[3];
            // All three are computed before anything is stored, because c[1] and c[2] are both
            // inputs and outputs. In 8 bits, CMYK 10, 20, 30, 0 becomes junk, 245, 235, 225, and
            // the other branch turns that back into 10, 20, 30, 0.
            const Component red = inverse(c[0], k), green = inverse(c[1], k), blue = inverse(c[2], k);
            c[0] = static_cast<Component>(junk);
            c[1] = red;
            c[2] = green;
            c[3] = blue;
        } else {
            // The leading component is only counted and has no effect on the result.
            nonZeroLeading += c[0] != 0;
            const Component cyan = inverse(c[1], 0), magenta = inverse(c[2], 0), yellow = inverse(c[3], 0);
            c[0] = cyan;
            c[1] = magenta;
            c[2] = yellow;
            c[3] = 0;
        }
    }
    return 0;
}

} // namespace testhost
