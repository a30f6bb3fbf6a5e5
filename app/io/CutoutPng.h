#pragma once
// The cut-out's PNG (colour type RGBA, 8 or 16 bits as the channel), made on several
// threads. Each row gets the filter of least absolute sum (libpng's own choice); the rows
// are deflated in bands of about kBandBytes, each band a raw deflate stream at zlib level 4
// that starts from the 32 KB of filtered bytes before it as its dictionary and ends with a
// sync flush (the last one finished), so the bands join into the one zlib stream any PNG
// reader expects and compress almost as one stream would. The check value is combined from
// the bands'. Bands are written out in order as they are done; the bytes depend on the
// pixels and the band size alone, never on the threads.

#include "io/RgbaView.h"
#include "support/ParallelBands.h"

#include <functional>

namespace cutoutpng {

/// Filtered bytes a band holds, at least one row.
inline constexpr int kBandBytes = 1 << 20;

/// Rows a band holds for rows of `width` pixels of `pixelBytes` bytes.
int bandRowsFor(int width, int pixelBytes);

/// Takes the file's bytes in order, one call at a time (from any of the threads); false
/// stops the write.
using Write = std::function<bool(const unsigned char* data, std::size_t bytes)>;

enum class Result { Written, WriteFailed, OutOfMemory };

struct Options {
    int bandRows = 0; ///< rows of a band; 0: bandRowsFor the view
    int threads = kMaxBandThreads;
};

/// Writes the PNG of a usable view through `write`. WriteFailed as soon as `write` answers
/// false (the bands not begun are left), OutOfMemory when a band's memory or zlib's could
/// not be had; nothing more is written after a failure.
template <class Channel>
Result writeCutoutPng(const RgbaView<Channel>& view, const Write& write, const Options& options = {});

} // namespace cutoutpng
