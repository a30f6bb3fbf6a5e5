#pragma once
// Result codes of the plug-in's calls and the exceptions that carry them. Code inside the
// plug-in throws exactly std::uint32_t (a four-character code, looked up in kCodeResults) or
// std::int16_t (a result as it is); the entry point turns every exception into a result.

#include "HostInterface.h"

#include <array>
#include <cstdint>

namespace hostplugin {

/// The four-character code 'abcd' as the host spells it: first character in the top byte.
constexpr std::uint32_t fourcc(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

static_assert(fourcc("8BIM") == kHostPropertySignature);
static_assert(fourcc("titl") == kHostPropertyTitle);

constexpr std::int16_t kResultNoError = kHostNoErr;
constexpr std::int16_t kResultParamError = kHostParamErr;
constexpr std::int16_t kResultMemoryFull = kHostMemFullErr;
constexpr std::int16_t kResultSuiteMissing = -30900;

/// Thrown when a suite cannot be acquired or one of its calls fails.
constexpr std::uint32_t kCodeSuiteNotFound = fourcc("S!Fd");

struct CodeResult {
    std::uint32_t code;
    std::int16_t result;
};

/// The suite error codes and what each becomes for the host; a code not listed is -50.
inline constexpr std::array<CodeResult, 33> kCodeResults{{
    {fourcc("!Acq"), -1}, {fourcc("!Rel"), -1}, {fourcc("AlRl"), -1}, {fourcc("AdEx"), -1},
    {fourcc("BdAL"), -1}, {fourcc("!Now"), -1}, {fourcc("!Nbl"), -1}, {0xFFFFFF6Cu, -1},
    {fourcc("BkRg"), -1}, {fourcc("TAdd"), -1}, {fourcc("BFIt"), -1}, {fourcc("TIni"), -1},
    {fourcc("H!St"), -1}, {fourcc("NSPP"), -1}, {fourcc("AISC"), -1}, {fourcc("?Adp"), -1},
    {fourcc("PiLI"), -1}, {fourcc("PiH0"), -30900}, {fourcc("AdHo"), -1},
    {fourcc("P!Fd"), -30900}, {fourcc("CPPL"), -1}, {fourcc("BPrI"), -1},
    {kCodeSuiteNotFound, kResultSuiteMissing}, {fourcc("SExi"), -1}, {fourcc("SRel"), -1},
    {fourcc("SLIt"), -1}, {fourcc("SIVs"), -1}, {fourcc("!Hlp"), -1},
    {fourcc("!MEM"), kResultMemoryFull}, {fourcc("PARM"), kResultParamError},
    {fourcc("!IMP"), -30900}, {fourcc("CANT"), -30901}, {fourcc("STOP"), -128},
}};

/// The host result for a thrown four-character code: the table's, else -50.
constexpr std::int16_t resultForCode(std::uint32_t code)
{
    for (const CodeResult& row : kCodeResults)
        if (row.code == code)
            return row.result;
    return kResultParamError;
}

static_assert(resultForCode(kCodeSuiteNotFound) == -30900);
static_assert(resultForCode(fourcc("????")) == -50);

/// Throws code as exactly std::uint32_t, the type the entry point catches.
[[noreturn]] inline void throwCode(std::uint32_t code)
{
    throw std::uint32_t{code};
}

} // namespace hostplugin
