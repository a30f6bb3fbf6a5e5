/*
 * Turns a pixel view into PNG bytes and back, handling each run of rows as its own deflate or
 * inflate job under forEachBand. When writing, deflateBands fills one Band per job and assemble
 * joins them in row order between a zlib header and a combined Adler-32. When reading, readChunks
 * fills a Layout while it checks the container, streamHeaderOk ties the band list to the data
 * length, and readInto gives each inflateBand call its byte offset and the view to fill. The jobs
 * share their input read-only and write to separate slots, and the check values are joined in band
 * order once forEachBand has returned.
 */
#include "io/BandedPng.h"

#include "io/ImageSizeLimit.h"
#include "io/PngPieces.h"
#include "support/ParallelBands.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace bandedpng {
namespace {

constexpr qsizetype kIdatBytes = qsizetype{1} << 20;
constexpr unsigned char kSubFilter = 1;

using Bytes = std::vector<unsigned char>;
using pngrows::fromFileOrder;
using pngrows::kSignature;
using pngrows::pump;
using pngrows::toFileOrder;

// ---- Pixels and filters ------------------------------------------------------------------

// The Sub filter in place: each byte less the byte one pixel to its left.
void subFilter(unsigned char* row, std::size_t bytes, std::size_t pixelBytes)
{
    // Runs from the right so that each left neighbour still holds its unfiltered value. The first
    // pixel has no neighbour and stays as it is. With one-byte pixels, 10 12 15 becomes 10 2 3.
    for (std::size_t i = bytes; i-- > pixelBytes;)
        row[i] = static_cast<unsigned char>(row[i] - row[i - pixelBytes]);
}

void subUnfilter(unsigned char* row, std::size_t bytes, std::size_t pixelBytes)
{
    // Runs forwards, unlike subFilter, because each byte needs its left neighbour already
    // restored: 10 2 3 gives 10 12 15 again. The sums wrap modulo 256, as the differences did.
    for (std::size_t i = pixelBytes; i < bytes; ++i)
        row[i] = static_cast<unsigned char>(row[i] + row[i - pixelBytes]);
}

// ---- Writing -----------------------------------------------------------------------------

struct Band {
    Bytes bytes; // raw deflate data, z.total_out of them used
    std::size_t used = 0;
    // 1 is the Adler-32 of no data, so each band starts on its own and adler32_combine can join
    // the results later.
    uLong adler = 1;
    z_off_t length = 0; // filtered bytes that went in
};

template <class Channel>
bool deflateBand(const RgbaView<Channel>& view, int first, int last, Band& band)
{
    z_stream z{};
    // Negative window bits ask for raw deflate with a 32K window and no zlib header or trailer;
    // assemble adds one of each for the whole stream.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    const std::size_t lineBytes = 1 + std::size_t(view.width) * RgbaView<Channel>::kPixelBytes;
    Bytes line(lineBytes);
    // Half the filtered size plus 64 KiB to start with: 256 rows of 401 bytes give 51328 + 65536 =
    // 116864.
    band.bytes.resize(lineBytes * std::size_t(last - first) / 2 + 65536);
    z.next_out = band.bytes.data();
    z.avail_out = uInt(std::min<std::size_t>(band.bytes.size(), UINT_MAX));
    bool ok = true;
    for (int y = first; ok && y < last; ++y) {
        line[0] = kSubFilter;
        // The row is converted into the scratch line behind its filter byte, so filtering in place
        // leaves the caller's pixels alone.
        toFileOrder(view.row(y), view.width, line.data() + 1);
        subFilter(line.data() + 1, lineBytes - 1, RgbaView<Channel>::kPixelBytes);
        // The zlib check value covers what goes into deflate, so it takes in the filter byte and
        // the filtered bytes, not the raw pixels.
        band.adler = adler32_z(band.adler, line.data(), lineBytes);
        band.length += z_off_t(lineBytes);
        z.next_in = line.data();
        z.avail_in = uInt(lineBytes);
        // A sync flush ends a band on a byte boundary without finishing the stream, so the next
        // band's bytes can follow directly. Only the band that reaches the view's height finishes
        // it: with 600 rows the bands end at 256, 512 and 600, and the third uses Z_FINISH.
        const int flush = y + 1 < last ? Z_NO_FLUSH : last == view.height ? Z_FINISH : Z_SYNC_FLUSH;
        ok = pump(z, band.bytes, flush);
    }
    band.used = z.total_out;
    deflateEnd(&z);
    return ok;
}

// The length field counts the data alone while the CRC covers type and data, so an empty IEND
// still takes 12 bytes.
void appendChunk(QByteArray& out, const char* type, const unsigned char* data, std::size_t length)
{
    char header[8];
    qToBigEndian(quint32(length), header);
    std::memcpy(header + 4, type, 4);
    out.append(header, 8);
    out.append(reinterpret_cast<const char*>(data), qsizetype(length));
    uLong crc = crc32_z(0, reinterpret_cast<const unsigned char*>(type), 4);
    if (length > 0) // crc32_z of no buffer answers the initial value, not crc
        crc = crc32_z(crc, data, length);
    char trailer[4];
    qToBigEndian(quint32(crc), trailer);
    out.append(trailer, 4);
}

void appendBig(Bytes& out, quint32 value)
{
    unsigned char b[4];
    qToBigEndian(value, b);
    out.insert(out.end(), b, b + 4);
}

template <class Channel>
QByteArray assemble(const RgbaView<Channel>& view, const std::vector<Band>& bands)
{
    Bytes header;
    appendBig(header, quint32(view.width));
    appendBig(header, quint32(view.height));
    const unsigned char depth = 8 * sizeof(Channel);
    header.insert(header.end(), {depth, 6, 0, 0, 0}); // RGBA, deflate, adaptive filters, no interlace
    Bytes list;
    appendBig(list, quint32(bands.size()));
    Bytes stream{0x78, 0x01}; // zlib header: deflate, 32K window, fastest
    uLong adler = 1;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // These rows must match the ranges deflateBands used: 0, 256 and 512 for a height of 600.
        appendBig(list, quint32(i * kBandRows));
        appendBig(list, quint32(bands[i].used));
        stream.insert(stream.end(), bands[i].bytes.begin(), bands[i].bytes.begin() + std::ptrdiff_t(bands[i].used));
        // Adler-32 depends on position, so the bands are combined in row order, each with its
        // uncompressed length.
        adler = adler32_combine(adler, bands[i].adler, bands[i].length);
    }
    appendBig(stream, quint32(adler));

    QByteArray out;
    // Each full IDAT costs 12 bytes for length, type and CRC; the 1024 covers the signature, the
    // other chunks' framing and a last partial IDAT.
    out.reserve(qsizetype(stream.size() + list.size()) + 1024 + qsizetype(stream.size() / kIdatBytes) * 12);
    out.append(reinterpret_cast<const char*>(kSignature), 8);
    appendChunk(out, "IHDR", header.data(), header.size());
    appendChunk(out, "tsBn", list.data(), list.size());
    // The cuts fall every 1 MiB regardless of band borders, which is possible because readers join
    // the IDAT data before inflating.
    for (std::size_t at = 0; at < stream.size(); at += kIdatBytes)
        appendChunk(out, "IDAT", stream.data() + at, std::min<std::size_t>(kIdatBytes, stream.size() - at));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

// ---- Reading -----------------------------------------------------------------------------

struct Layout {
    quint32 width = 0;
    quint32 height = 0;
    // Parallel to bandBytes, one entry per band. The rows start at 0 and rise strictly, so no band
    // is empty and no two bands write the same row.
    std::vector<quint32> firstRows;
    std::vector<quint32> bandBytes;
    Bytes stream; // the image data of all IDAT chunks, joined
};

bool readHeader(const unsigned char* d, quint32 length, int depth, Layout& layout)
{
    if (length != 13)
        return false;
    layout.width = qFromBigEndian<quint32>(d);
    layout.height = qFromBigEndian<quint32>(d + 4);
    // The size is judged here, before readInto asks for any pixel memory.
    return acceptableImageSize(layout.width, layout.height) && d[8] == depth && d[9] == 6 && d[10] == 0 && d[11] == 0
           && d[12] == 0;
}

bool readBandList(const unsigned char* d, quint32 length, Layout& layout)
{
    // A list already read leaves firstRows filled, so a second tsBn chunk is refused instead of
    // being appended to the first.
    if (length < 4 || !layout.firstRows.empty())
        return false;
    const quint32 n = qFromBigEndian<quint32>(d);
    // Every band has at least one row, so n cannot exceed the height. The length is worked out in
    // 64 bits so that a large n cannot wrap; three bands need exactly 4 + 24 = 28 bytes.
    if (n == 0 || n > layout.height || length != 4 + 8 * std::uint64_t{n})
        return false;
    for (quint32 i = 0; i < n; ++i) {
        const quint32 row = qFromBigEndian<quint32>(d + 4 + 8 * i);
        if ((i == 0 && row != 0) || (i > 0 && row <= layout.firstRows.back()) || row >= layout.height)
            return false;
        layout.firstRows.push_back(row);
        layout.bandBytes.push_back(qFromBigEndian<quint32>(d + 8 + 8 * i));
    }
    return true;
}

// Walks the chunks, checking each CRC: IHDR first, the band list before the image data, the
// image data in consecutive IDAT chunks, IEND last; an unknown critical chunk refuses.
bool readChunks(const QByteArray& png, int depth, Layout& layout)
{
    const auto* d = reinterpret_cast<const unsigned char*>(png.constData());
    const std::size_t size = std::size_t(png.size());
    if (size < 8 || std::memcmp(d, kSignature, 8) != 0)
        return false;
    bool header = false, inData = false, dataDone = false;
    for (std::size_t at = 8; size - at >= 12;) {
        const quint32 length = qFromBigEndian<quint32>(d + at);
        // The loop condition guarantees at least 12 bytes from here, so the subtraction cannot
        // wrap, and the check keeps data and CRC inside the file. It also means at never passes
        // size.
        if (length > 0x7fffffffu || size - at - 12 < length)
            return false;
        const unsigned char* type = d + at + 4;
        const unsigned char* data = type + 4;
        // data points into the file even for an empty chunk, so zero length needs no branch here
        // as it does in appendChunk.
        const uLong crc = crc32_z(crc32_z(0, type, 4), data, length);
        if (qFromBigEndian<quint32>(data + length) != quint32(crc))
            return false;
        at += 12 + std::size_t(length);
        const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (!header) {
            if (!is("IHDR") || !readHeader(data, length, depth, layout))
                return false;
            header = true;
        } else if (is("IDAT")) {
            if (dataDone || layout.firstRows.empty())
                return false;
            inData = true;
            layout.stream.insert(layout.stream.end(), data, data + length);
        } else if (is("IEND")) {
            // Bytes after IEND are not looked at. IDAT is accepted only after a band list, so true
            // means header, list and image data have all been seen.
            return inData;
        } else if (is("tsBn")) {
            if (inData || !readBandList(data, length, layout))
                return false;
        } else if ((type[0] & 0x20) == 0) {
            // A clear 0x20 bit is an upper-case first letter, the mark of a critical chunk: PLTE
            // is refused, tEXt passes.
            return false; // a critical chunk this reader does not know
        } else {
            // An ancillary chunk after image data closes the run, and any later IDAT is refused.
            dataDone = inData;
        }
    }
    return false;
}

struct BandCheck {
    uLong adler = 1;
    z_off_t length = 0;
};

// Inflates exactly the band's rows into their place; the band's data must end there (with
// the stream's end only in the last band).
template <class Channel>
bool inflateBand(const Layout& layout, std::size_t offset, int band, const RgbaView<Channel>& view, BandCheck& check)
{
    const bool lastBand = band + 1 == int(layout.firstRows.size());
    const int first = int(layout.firstRows[band]);
    // The list holds only starting rows, so a band ends where the next begins and the last one
    // ends at the height.
    const int last = lastBand ? int(layout.height) : int(layout.firstRows[band + 1]);
    const std::size_t lineBytes = 1 + std::size_t(layout.width) * RgbaView<Channel>::kPixelBytes;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(layout.stream.data() + offset);
    // Confines inflate to this band's bytes, so a damaged band cannot read on into its neighbour.
    z.avail_in = layout.bandBytes[band];
    Bytes line(lineBytes);
    bool ok = true, ended = false;
    for (int y = first; ok && y < last; ++y) {
        z.next_out = line.data();
        z.avail_out = uInt(lineBytes);
        // One call may fill only part of the line. If the input runs dry first, inflate answers
        // Z_BUF_ERROR and the band fails; a stream that ends mid-line fails on the next pass.
        while (ok && z.avail_out != 0) {
            const int r = ended ? Z_DATA_ERROR : inflate(&z, Z_NO_FLUSH); // nothing may follow the end
            ended = r == Z_STREAM_END;
            ok = r == Z_OK || r == Z_STREAM_END;
        }
        // Filters 0 (None) and 1 (Sub) do not look at the row above, which is what lets a band
        // start without the previous band's last row.
        ok = ok && line[0] <= kSubFilter;
        if (!ok)
            break;
        check.adler = adler32_z(check.adler, line.data(), lineBytes);
        check.length += z_off_t(lineBytes);
        if (line[0] == kSubFilter)
            subUnfilter(line.data() + 1, lineBytes - 1, RgbaView<Channel>::kPixelBytes);
        fromFileOrder(line.data() + 1, int(layout.width), view.row(y));
    }
    // The rows are complete, but the sync flush's empty block or the final end code may still be
    // unread. One spare output byte lets inflate consume it, and avail_out must stay 1, since a
    // byte written there means more data than rows. Z_BUF_ERROR is accepted because nothing may be
    // left to do.
    if (ok && !ended) {
        unsigned char extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        const int r = inflate(&z, Z_NO_FLUSH);
        ended = r == Z_STREAM_END;
        ok = (r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR) && z.avail_out == 1;
    }
    // An end code in an earlier band would make an ordinary reader stop there, so the end must be
    // seen in the last band and in no other.
    ok = ok && z.avail_in == 0 && ended == lastBand;
    inflateEnd(&z);
    return ok;
}

bool streamHeaderOk(const Layout& layout)
{
    std::uint64_t bands = 0;
    for (quint32 b : layout.bandBytes)
        bands += b;
    const Bytes& s = layout.stream;
    // The 6 bytes are the zlib header and the trailing Adler-32, so the bands must fill everything
    // between and readInto's offsets stay inside the stream. The header must name deflate, a
    // window of at most 32K and no preset dictionary, and divide by 31: 0x78 0x01 is 30721, or 31
    // times 991.
    return s.size() >= 6 && bands == s.size() - 6 && (s[0] & 0x0f) == 8 && (s[0] >> 4) <= 7
           && (s[0] * 256 + s[1]) % 31 == 0 && (s[1] & 0x20) == 0;
}

// Deflates every band of the view on the band threads. (Its lambda holds the bands: here,
// with the bands' type, it keeps the internal linkage that type has.)
template <class Channel>
bool deflateBands(const RgbaView<Channel>& view, std::vector<Band>& bands)
{
    return forEachBand(int(bands.size()), [&](int i) {
        return deflateBand(view, i * kBandRows, std::min(view.height, (i + 1) * kBandRows), bands[std::size_t(i)]);
    });
}

} // namespace

template <class Channel>
QByteArray writeBandedPng(const RgbaView<Channel>& view)
{
    if (!view.usable())
        return {};
    try {
        // Rounds up: 600 rows give 855 / 256 = 3 bands, 512 rows give exactly 2.
        std::vector<Band> bands(std::size_t((view.height + kBandRows - 1) / kBandRows));
        const bool ok = deflateBands(view, bands);
        return ok ? assemble(view, bands) : QByteArray();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// Reads the file into the view make(width, height) answers (an empty view refuses).
template <class Channel, class Make>
bool readInto(const QByteArray& png, const Make& make)
{
    Layout layout;
    if (!readChunks(png, 8 * int(sizeof(Channel)), layout) || !streamHeaderOk(layout))
        return false;
    const RgbaView<Channel> view = make(int(layout.width), int(layout.height));
    if (view.empty())
        return false;
    const int n = int(layout.firstRows.size());
    // Every offset starts at 2, past the zlib header, and all but the first are then replaced by a
    // running sum: bands of 1000, 800 and 300 bytes start at 2, 1002 and 1802.
    std::vector<std::size_t> offsets(std::size_t(n), 2);
    for (int i = 1; i < n; ++i)
        offsets[std::size_t(i)] = offsets[std::size_t(i - 1)] + layout.bandBytes[std::size_t(i - 1)];
    std::vector<BandCheck> checks(static_cast<std::size_t>(n));
    if (!forEachBand(n, [&](int i) { return inflateBand(layout, offsets[std::size_t(i)], i, view, checks[std::size_t(i)]); }))
        return false;
    uLong adler = 1;
    for (const BandCheck& c : checks)
        adler = adler32_combine(adler, c.adler, c.length);
    return qFromBigEndian<quint32>(layout.stream.data() + layout.stream.size() - 4) == quint32(adler);
}

} // namespace

template <class Channel>
bool readBandedPng(const QByteArray& png, RgbaBuffer<Channel>& out)
{
    try {
        // Decoding goes into a local buffer, so a failure halfway leaves out as it was.
        RgbaBuffer<Channel> buffer;
        const bool ok = readInto<Channel>(png, [&](int width, int height) {
            buffer.allocate(width, height);
            return buffer.view();
        });
        if (ok)
            out = std::move(buffer);
        return ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool readBandedPng(const QByteArray& png, QImage* out)
{
    try {
        QImage image;
        const bool ok = readInto<std::uint8_t>(png, [&](int width, int height) {
            image = QImage(width, height, QImage::Format_ARGB32);
            // A null image becomes an empty view, which readInto refuses. The image is not shared
            // yet, so bits() gives its own memory without a copy.
            return image.isNull() ? RgbaView8{} : RgbaView8{width, height, image.bits(), image.bytesPerLine()};
        });
        if (ok)
            *out = image;
        return ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The template bodies live in this source file, so another channel type needs its own line here to
// link.
template QByteArray writeBandedPng(const RgbaView8&);
template QByteArray writeBandedPng(const RgbaView16&);
template bool readBandedPng(const QByteArray&, RgbaBuffer8&);
template bool readBandedPng(const QByteArray&, RgbaBuffer16&);

} // namespace bandedpng
