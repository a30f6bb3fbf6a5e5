#pragma once
// CMYK layers through the host's colour-space suite: reading a CMYK layer into an image and
// writing an image back as CMYK. The suite converts four-component colours in place: CMYK
// as cyan, magenta, yellow, black; RGB as a leading component (0 going in, ignored coming
// out), then red, green, blue.

#include "HostInterface.h"
#include "HostPixelRows.h"

#include <cstddef>
#include <cstdint>

namespace hostplugin {

/// The most colours one suite call converts (its count is 16-bit).
constexpr std::size_t kMaxColoursPerConvert = 32767;

/// Converts count colours in place from sourceSpace to targetSpace: acquires the
/// colour-space suite (version 1) through basic, converts in calls of at most 32767 colours
/// (Convert8 or Convert16) and releases the suite. A missing suite or a failed call throws
/// kCodeSuiteNotFound; an acquired suite is released either way.
void convertColours(const SPBasicSuite* basic, std::size_t count, std::int16_t sourceSpace,
                    std::int16_t targetSpace, HostColour8* colours);
void convertColours(const SPBasicSuite* basic, std::size_t count, std::int16_t sourceSpace,
                    std::int16_t targetSpace, HostColour16* colours);

/// Reads a CMYK layer (in: cyan, magenta, yellow, black, transparency, 5 components a
/// pixel) into image (same size) as blue, green, red, alpha, converting each row to RGB.
/// Uses one temporary of 4 components a pixel.
template <class Channel>
void readCmykRows(const SPBasicSuite* basic, const HostRows& in, const RgbaView<Channel>& image);

/// Writes image (blue, green, red, alpha) into the CMYK layer out, converting each row to
/// CMYK in a temporary first: out is touched only after every conversion succeeded, so an
/// allocation failure (std::bad_alloc) or a failed conversion leaves it as it was.
void writeCmyk8(const SPBasicSuite* basic, const RgbaView8& image, const HostRows& out);
void writeCmyk16(const SPBasicSuite* basic, const RgbaView16& image, const HostRows& out);

/// Tests only: temporaries larger than bytes fail as an allocation would (std::bad_alloc).
/// The default has no limit.
void setTemporaryLimitForTesting(std::size_t bytes);

} // namespace hostplugin
