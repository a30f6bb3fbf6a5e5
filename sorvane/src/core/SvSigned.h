#pragma once
#include <cstdint>

/// The signature word of every engine object whose address reaches the client: -5 from the
/// first step of construction until destruction, 0 afterwards (also when a constructor
/// unwinds, since the base is destroyed then too).
struct SvSigned {
    static constexpr std::int32_t kAlive = -5;

    SvSigned() = default;
    SvSigned(const SvSigned&) : signature(kAlive) {}
    SvSigned& operator=(const SvSigned&) { return *this; }
    ~SvSigned() { signature = 0; }

    bool signatureAlive() const { return signature == kAlive; }

    std::int32_t signature = kAlive;
};
