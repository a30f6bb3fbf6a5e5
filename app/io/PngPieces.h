#pragma once
// Pieces of the PNG writers and readers that filter and deflate rows themselves (the banded
// project images, the cut-out's PNG): the file's signature, rows of pixels in memory order
// (blue, green, red, alpha) and in the file's order (red, green, blue, alpha; 16-bit samples
// big-endian), and a deflate that grows its output.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace pngrows {

/// The eight bytes every PNG file begins with.
inline constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

/// One row of `width` pixels from memory order into the file's bytes.
template <class Channel>
void toFileOrder(const Channel* in, int width, unsigned char* out)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const Channel rgba[4] = {in[2], in[1], in[0], in[3]};
        for (int k = 0; k < 4; ++k) {
            if constexpr (sizeof(Channel) == 1) {
                *out++ = rgba[k];
            } else {
                *out++ = static_cast<unsigned char>(rgba[k] >> 8);
                *out++ = static_cast<unsigned char>(rgba[k]);
            }
        }
    }
}

/// One row of the file's bytes back into memory order.
template <class Channel>
void fromFileOrder(const unsigned char* in, int width, Channel* out)
{
    for (int x = 0; x < width; ++x, out += 4) {
        Channel rgba[4];
        for (int k = 0; k < 4; ++k) {
            if constexpr (sizeof(Channel) == 1) {
                rgba[k] = *in++;
            } else {
                rgba[k] = static_cast<Channel>(in[0] << 8 | in[1]);
                in += 2;
            }
        }
        out[0] = rgba[2];
        out[1] = rgba[1];
        out[2] = rgba[0];
        out[3] = rgba[3];
    }
}

/// Deflates until the input is taken (and, with a flush, until the flush is out), growing
/// `out` as it fills; z.total_out bytes of it are used. False on a stream error.
inline bool pump(z_stream& z, std::vector<unsigned char>& out, int flush)
{
    for (;;) {
        if (z.avail_out == 0) {
            out.resize(out.size() * 2 + 65536);
            z.next_out = out.data() + z.total_out;
            z.avail_out = uInt(std::min<std::size_t>(out.size() - z.total_out, UINT_MAX));
        }
        const int r = deflate(&z, flush);
        if (r == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH ? r == Z_STREAM_END : z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out != 0))
            return true;
    }
}

} // namespace pngrows
