#pragma once
// The status byte every pixel of a status image carries: a class in the low four bits and
// two flags. A byte of 0 marks a pixel outside the work area.

#include <cstdint>

#include "Sorvane.h" // SvPixelStatus, SvSelectMode

namespace sorvane {

inline constexpr std::uint8_t kOutsideWorkArea = 0;
inline constexpr std::uint8_t kClassBits = 15;
inline constexpr std::uint8_t kFlagBits = SvPixelStatus::ForcedEdge | SvPixelStatus::Protected;
/// Marks of mask generation: bit 128 for the cell of the running stage, 64 for a cell
/// already composed or excluded. No status edit writes them.
inline constexpr std::uint8_t kWorkBitStage = 128;
inline constexpr std::uint8_t kWorkBitDone = 64;

/// How far a select reaches; the Select kernel also accepts 3, a Local variant.
namespace SelectMode = ::SvSelectMode;

/// Local, Global and 3 (Local without expansion) read the analysis; other modes paint nothing.
inline bool selectModeReadsAnalysis(int mode) { return mode >= SelectMode::Local && mode <= 3; }

} // namespace sorvane
