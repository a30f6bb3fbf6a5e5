#pragma once
// The byte plane into which a status kernel writes the new byte of every pixel it changes
// (0 for a pixel it looked at and left alone) before the change is recorded for undo.
//
// The plane covers the analysis domain grown by one pixel on every side. That frame holds
// 1 and is never written again, so a flood fill testing 4-neighbours through the framed
// array finds a pixel beyond the image edge "already done" without a bounds test.

#include "geometry/Boxes.h"

#include <blitz/array.h>

#include <cstdint>

namespace sorvane {

class StatusResultBuffer {
public:
    static constexpr std::uint8_t kFrameValue = 1;

    /// An empty buffer over no domain.
    StatusResultBuffer();
    /// A buffer over domain (which may be empty): frame 1, interior 0.
    explicit StatusResultBuffer(const IntBox& domain);

    /// The whole plane, frame included, indexed in the domain's coordinates.
    blitz::Array<std::uint8_t, 2>& framed() { return framed_; }
    /// The view kernels write through: exactly the domain.
    blitz::Array<std::uint8_t, 2>& interior() { return interior_; }
    const blitz::Array<std::uint8_t, 2>& interior() const { return interior_; }
    const IntBox& domain() const { return domain_; }

private:
    IntBox domain_;
    blitz::Array<std::uint8_t, 2> framed_;
    blitz::Array<std::uint8_t, 2> interior_;
};

} // namespace sorvane
