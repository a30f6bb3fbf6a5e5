#include "io/CutoutPng.h"

#include "io/PngPieces.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace cutoutpng {
namespace {

// Level 4 packs a photograph as small as libpng's default (level 6 with Z_FILTERED) in
// about a third of its time; levels 1-3 gave files 2-7 % larger for at most a sixth less.
constexpr int kLevel = 4;
constexpr unsigned char kZlibHeader[2] = {0x78, 0x5e}; // deflate, 32 KB window, level 2-5
constexpr std::size_t kWindowBytes = 32768;
constexpr std::size_t kIdatBytes = 65536;

using Bytes = std::vector<unsigned char>;
using pngrows::toFileOrder;

// ---- Filters -----------------------------------------------------------------------------

enum Filter : unsigned char { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

std::size_t absoluteSum(const unsigned char* bytes, std::size_t n)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = static_cast<signed char>(bytes[i]);
        sum += static_cast<unsigned>(v < 0 ? -v : v);
    }
    return sum;
}

inline unsigned char paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filter `type` of row `cur` above `prev` (zeros above the first row) into out; Bpp bytes
// make a pixel, and the bytes left of the first pixel count as zeros.
template <std::size_t Bpp>
void filterRow(unsigned char type, const unsigned char* cur, const unsigned char* prev, std::size_t n,
               unsigned char* out)
{
    switch (type) {
    case kNone:
        std::memcpy(out, cur, n);
        break;
    case kSub:
        std::memcpy(out, cur, Bpp);
        for (std::size_t i = Bpp; i < n; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - cur[i - Bpp]);
        break;
    case kUp:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - prev[i]);
        break;
    case kAverage:
        for (std::size_t i = 0; i < Bpp; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - (prev[i] >> 1));
        for (std::size_t i = Bpp; i < n; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - ((cur[i - Bpp] + prev[i]) >> 1));
        break;
    default:
        for (std::size_t i = 0; i < Bpp; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - prev[i]); // Paeth of (0, b, 0) is b
        for (std::size_t i = Bpp; i < n; ++i)
            out[i] = static_cast<unsigned char>(cur[i] - paethPredictor(cur[i - Bpp], prev[i], prev[i - Bpp]));
        break;
    }
}

// Every filter of a row tried, the one of least absolute sum kept (ties to the lower type).
template <std::size_t Bpp>
class RowFilter {
public:
    explicit RowFilter(std::size_t rowBytes) : rowBytes_(rowBytes), lines_(kFilterCount * (rowBytes + 1)) {}

    /// The filtered line of cur above prev: the filter type, then rowBytes bytes.
    const unsigned char* filtered(const unsigned char* cur, const unsigned char* prev)
    {
        const unsigned char* best = nullptr;
        std::size_t bestSum = 0;
        for (unsigned char type = kNone; type < kFilterCount; ++type) {
            unsigned char* line = lines_.data() + type * (rowBytes_ + 1);
            line[0] = type;
            filterRow<Bpp>(type, cur, prev, rowBytes_, line + 1);
            const std::size_t sum = absoluteSum(line + 1, rowBytes_);
            if (!best || sum < bestSum) {
                best = line;
                bestSum = sum;
            }
        }
        return best;
    }

private:
    std::size_t rowBytes_;
    Bytes lines_;
};

// ---- Bands -------------------------------------------------------------------------------

struct Band {
    Bytes bytes; // raw deflate data
    uLong adler = 1;
    z_off_t length = 0; // filtered bytes that went in
};

// A raw deflate stream, ended whatever way its band leaves.
class Deflater {
public:
    Deflater()
    {
        const int r = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (r == Z_MEM_ERROR)
            throw std::bad_alloc();
        open_ = r == Z_OK;
    }
    ~Deflater()
    {
        if (open_)
            deflateEnd(&z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool open() const { return open_; }

    z_stream z{};

private:
    bool open_ = false;
};

// Rows first..last of the view filtered and deflated into band, the dictionary primed with
// the filtered bytes of the rows just before them (as the reader has them in its window).
template <class Channel>
bool deflateBand(const RgbaView<Channel>& view, int first, int last, Band& band)
{
    constexpr std::size_t kBpp = RgbaView<Channel>::kPixelBytes;
    const std::size_t rowBytes = std::size_t(view.width) * kBpp, lineBytes = rowBytes + 1;
    Deflater deflater;
    if (!deflater.open())
        return false;
    z_stream& z = deflater.z;
    RowFilter<kBpp> filter(rowBytes);
    Bytes above(rowBytes, 0), row(rowBytes);
    const int primed = std::min(first, int((kWindowBytes + lineBytes - 1) / lineBytes));
    int y = first - primed;
    if (y > 0)
        toFileOrder(view.row(y - 1), view.width, above.data());
    Bytes dictionary;
    dictionary.reserve(std::size_t(primed) * lineBytes);
    for (; y < first; ++y, std::swap(row, above)) {
        toFileOrder(view.row(y), view.width, row.data());
        const unsigned char* line = filter.filtered(row.data(), above.data());
        dictionary.insert(dictionary.end(), line, line + lineBytes);
    }
    if (!dictionary.empty()) {
        const std::size_t kept = std::min(kWindowBytes, dictionary.size());
        if (deflateSetDictionary(&z, dictionary.data() + dictionary.size() - kept, uInt(kept)) != Z_OK)
            return false;
    }
    band.bytes.resize(lineBytes * std::size_t(last - first) / 2 + 65536);
    z.next_out = band.bytes.data();
    z.avail_out = uInt(std::min<std::size_t>(band.bytes.size(), UINT_MAX));
    for (; y < last; ++y, std::swap(row, above)) {
        toFileOrder(view.row(y), view.width, row.data());
        const unsigned char* line = filter.filtered(row.data(), above.data());
        band.adler = adler32_z(band.adler, line, lineBytes);
        band.length += z_off_t(lineBytes);
        z.next_in = const_cast<unsigned char*>(line);
        z.avail_in = uInt(lineBytes);
        const int flush = y + 1 < last ? Z_NO_FLUSH : last == view.height ? Z_FINISH : Z_SYNC_FLUSH;
        if (!pngrows::pump(z, band.bytes, flush))
            return false;
    }
    band.bytes.resize(z.total_out);
    return true;
}

// ---- The file ----------------------------------------------------------------------------

// Writes the file's chunks; the image data goes out in IDAT chunks of kIdatBytes, whatever
// the bands' sizes. Bands arrive in any order from the band threads: the thread that hands
// over the next band to be written writes it, and every later one already done, while the
// others go on deflating; one thread writes at a time.
class ChunkWriter {
public:
    ChunkWriter(const Write& write, std::size_t bands) : write_(write), bands_(bands), done_(bands, false) {}

    bool header(int width, int height, int depth)
    {
        unsigned char chunk[12 + 13];
        qToBigEndian(quint32(width), chunk + 8);
        qToBigEndian(quint32(height), chunk + 12);
        const unsigned char rest[5] = {static_cast<unsigned char>(depth), 6, 0, 0, 0}; // RGBA, deflate, adaptive, no interlace
        std::memcpy(chunk + 16, rest, 5);
        return write_(pngrows::kSignature, 8) && sealAndWrite(chunk, "IHDR", 13)
               && stream(kZlibHeader, sizeof kZlibHeader);
    }

    /// Hands band i over; false once a write failed (then nothing more is written).
    bool handOver(std::size_t i, Band&& band)
    {
        std::unique_lock lock(mutex_);
        if (failed_)
            return false;
        bands_[i] = std::move(band);
        done_[i] = true;
        if (writing_)
            return true;
        writing_ = true;
        while (next_ < bands_.size() && done_[next_]) {
            Band out = std::move(bands_[next_]);
            lock.unlock();
            const bool ok = stream(out.bytes.data(), out.bytes.size());
            adler_ = adler32_combine(adler_, out.adler, out.length);
            out = Band();
            lock.lock();
            ++next_;
            if (!ok) {
                failed_ = true;
                break;
            }
        }
        writing_ = false;
        return !failed_;
    }

    /// After every band: the check value, the last image data and the end.
    bool finish()
    {
        if (failed_ || next_ != bands_.size())
            return false;
        unsigned char check[4];
        qToBigEndian(quint32(adler_), check);
        unsigned char end[12];
        return stream(check, 4) && (pending_ == 0 || flushData()) && sealAndWrite(end, "IEND", 0);
    }

private:
    // chunk holds 8 bytes of room, `length` bytes of data and 4 of room: fills in the length,
    // the type and the CRC and writes it.
    bool sealAndWrite(unsigned char* chunk, const char* type, std::size_t length)
    {
        qToBigEndian(quint32(length), chunk);
        std::memcpy(chunk + 4, type, 4);
        qToBigEndian(quint32(crc32_z(0, chunk + 4, 4 + length)), chunk + 8 + length);
        return write_(chunk, 12 + length);
    }

    bool flushData()
    {
        const std::size_t length = pending_;
        pending_ = 0;
        return sealAndWrite(idat_.data(), "IDAT", length);
    }

    // Image data into the IDAT chunk being filled, written whenever it is full.
    bool stream(const unsigned char* data, std::size_t bytes)
    {
        if (idat_.empty())
            idat_.resize(12 + kIdatBytes);
        while (bytes > 0) {
            const std::size_t n = std::min(bytes, kIdatBytes - pending_);
            std::memcpy(idat_.data() + 8 + pending_, data, n);
            pending_ += n;
            data += n;
            bytes -= n;
            if (pending_ == kIdatBytes && !flushData())
                return false;
        }
        return true;
    }

    const Write& write_;
    std::mutex mutex_;
    std::vector<Band> bands_;
    std::vector<bool> done_;
    std::size_t next_ = 0; // the next band to write
    bool writing_ = false;
    bool failed_ = false;
    // The writing thread's own.
    Bytes idat_;
    std::size_t pending_ = 0;
    uLong adler_ = 1;
};

// Deflates every band on the band threads and hands each to the writer. (Its lambda holds
// the bands: here, with the bands' type, it keeps the internal linkage that type has.)
template <class Channel>
Result deflateAndWrite(const RgbaView<Channel>& view, ChunkWriter& writer, int bands, int bandRows, int threads)
{
    std::atomic<bool> outOfMemory{false};
    const bool ok = forEachBand(
        bands,
        [&](int i) {
            try {
                Band band;
                return deflateBand(view, i * bandRows, std::min(view.height, (i + 1) * bandRows), band)
                       && writer.handOver(std::size_t(i), std::move(band));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return false;
            }
        },
        threads);
    if (outOfMemory)
        return Result::OutOfMemory;
    return ok && writer.finish() ? Result::Written : Result::WriteFailed;
}

} // namespace

int bandRowsFor(int width, int pixelBytes)
{
    const std::size_t lineBytes = 1 + std::size_t(std::max(width, 1)) * std::size_t(std::max(pixelBytes, 1));
    return int(std::max<std::size_t>(1, (kBandBytes + lineBytes - 1) / lineBytes));
}

template <class Channel>
Result writeCutoutPng(const RgbaView<Channel>& view, const Write& write, const Options& options)
{
    if (!view.usable())
        return Result::WriteFailed;
    const int bandRows = options.bandRows > 0 ? options.bandRows : bandRowsFor(view.width, view.kPixelBytes);
    const int bands = view.height / bandRows + (view.height % bandRows != 0);
    try {
        ChunkWriter writer(write, std::size_t(bands));
        if (!writer.header(view.width, view.height, 8 * int(sizeof(Channel))))
            return Result::WriteFailed;
        return deflateAndWrite(view, writer, bands, bandRows, options.threads);
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
}

template Result writeCutoutPng(const RgbaView8&, const Write&, const Options&);
template Result writeCutoutPng(const RgbaView16&, const Write&, const Options&);

} // namespace cutoutpng
