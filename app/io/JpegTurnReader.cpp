#include "io/JpegTurnReader.h"

#include "support/HugePages.h"

#include <QColorSpace>

#include <cerrno>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which names FILE
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Decoded rows per band: 64 rows of a 12 MP photograph are about 1 MiB.
constexpr int kBandRows = 64;

// Buffers from this size on have their pages mapped by a helper thread.
constexpr std::uintptr_t kPrefaultBytes = 4u << 20;

// Bytes read from the file at a time.
constexpr std::size_t kSourceBytes = 16 * 1024;

// libjpeg's input from a descriptor, read by position: the descriptor is the one whose
// header was checked, and its offset stays where its owner left it.
struct DescriptorSource {
    jpeg_source_mgr manager{};
    int fd = -1;
    off_t offset = 0;
    bool started = false;
    JOCTET bytes[kSourceBytes];
};

// libjpeg's errors jump back to the step that called it. Its warnings mark the file as
// troubled, so the toolkit reads it instead; but data that ends before the last row is kept
// (the toolkit would read the same part) and said.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    DescriptorSource source;
    std::jmp_buf jump{};
    bool troubled = false;
    bool endedEarly = false;
    bool created = false;
    JOCTET* profile = nullptr;
    unsigned profileSize = 0;
};

void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<DescriptorSource*>(info->src);
    ssize_t got = 0;
    do
        got = ::pread(source->fd, source->bytes, sizeof source->bytes, source->offset);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (!source->started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // An end of image in place of the missing bytes, as libjpeg's own sources do.
        source->bytes[0] = 0xFF;
        source->bytes[1] = JPEG_EOI;
        got = 2;
    } else {
        source->offset += got;
    }
    source->started = true;
    source->manager.next_input_byte = source->bytes;
    source->manager.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    if (count <= 0)
        return;
    while (std::size_t(count) > source->bytes_in_buffer) {
        count -= long(source->bytes_in_buffer);
        fillSource(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= std::size_t(count);
}

void endSource(j_decompress_ptr) {}

void useDescriptor(Decoder* d, int fd)
{
    DescriptorSource& source = d->source;
    source.fd = fd;
    source.manager.init_source = startSource;
    source.manager.fill_input_buffer = fillSource;
    source.manager.skip_input_data = skipSource;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = endSource;
    d->info.src = &source.manager;
}

Decoder* decoderOf(j_common_ptr info)
{
    return reinterpret_cast<Decoder*>(reinterpret_cast<char*>(info->err) - offsetof(Decoder, errors));
}

[[noreturn]] void failDecoding(j_common_ptr info)
{
    std::longjmp(decoderOf(info)->jump, 1);
}

void noteMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    // The entropy decoder needed bits past the end of the data: the blocks after it were
    // never in the file.
    if (info->err->msg_code == JWRN_HIT_MARKER)
        decoderOf(info)->endedEarly = true;
    else
        decoderOf(info)->troubled = true;
}

void dropMessage(j_common_ptr) {}

// The steps below call libjpeg, which leaves them by longjmp on an error: no object with a
// destructor lives in them.
bool createDecoder(Decoder* d)
{
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = failDecoding;
    d->errors.emit_message = noteMessage;
    d->errors.output_message = dropMessage;
    if (setjmp(d->jump))
        return false;
    jpeg_create_decompress(&d->info);
    d->created = true;
    return true;
}

bool readHeader(Decoder* d)
{
    if (setjmp(d->jump))
        return false;
    jpeg_save_markers(&d->info, JPEG_APP0 + 2, 0xFFFF); // colour profile chunks
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK)
        return false;
    const J_COLOR_SPACE space = d->info.jpeg_color_space;
    if (space != JCS_YCbCr && space != JCS_RGB && space != JCS_GRAYSCALE)
        return false;
    jpeg_read_icc_profile(&d->info, &d->profile, &d->profileSize);
    d->info.out_color_space = JCS_EXT_BGRX; // the memory order of ARGB32
    return true;
}

// A progressive file's coefficients are taken and all its data read here.
bool startDecoding(Decoder* d)
{
    if (setjmp(d->jump))
        return false;
    jpeg_start_decompress(&d->info);
    return d->info.output_components == 4;
}

bool readRows(Decoder* d, JSAMPROW* rows, int count)
{
    if (setjmp(d->jump))
        return false;
    for (int got = 0; got < count;) {
        const JDIMENSION n = jpeg_read_scanlines(&d->info, rows + got, JDIMENSION(count - got));
        if (n == 0)
            return false;
        got += int(n);
    }
    return true;
}

bool finishDecoding(Decoder* d)
{
    if (setjmp(d->jump))
        return false;
    jpeg_finish_decompress(&d->info);
    return true;
}

/// The file's density in dots per metre, as the toolkit reads it (0 when it has none).
int dotsPerMetre(const jpeg_decompress_struct& info, UINT16 density)
{
    switch (info.density_unit) {
    case 1: return int(100.0 * density / 2.54);
    case 2: return int(100.0 * density);
    default: return 0;
    }
}

/// Maps the pages of a new buffer while the decoder works: the turn writes every page of
/// the output in column order, and taking their faults one by one costs more than the
/// decoding. The pages' contents are not touched, so the turn may write meanwhile. Without
/// a thread or the kernel's support the turn simply takes the faults itself.
class PagePrefault {
public:
    PagePrefault(uchar* data, qsizetype size)
    {
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t first = (std::uintptr_t(data) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (std::uintptr_t(data) + std::uintptr_t(size)) & ~(page - 1);
        if (end < first + kPrefaultBytes)
            return; // small: a thread costs more than it saves
        try {
            worker_ = std::thread([first, end] {
                madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
            });
        } catch (const std::system_error&) {
        }
    }
    ~PagePrefault()
    {
        if (worker_.joinable())
            worker_.join();
    }
    PagePrefault(const PagePrefault&) = delete;
    PagePrefault& operator=(const PagePrefault&) = delete;

private:
    std::thread worker_;
};

/// A band of decoded rows, as libjpeg writes them and as the turn reads them.
struct Bands {
    explicit Bands(int width) : pixels(std::size_t(width) * kBandRows)
    {
        for (int i = 0; i < kBandRows; ++i) {
            std::uint32_t* row = pixels.data() + std::size_t(i) * width;
            rows.push_back(reinterpret_cast<JSAMPROW>(row));
            decoded.push_back(row);
        }
    }
    std::vector<std::uint32_t> pixels;
    std::vector<JSAMPROW> rows;
    std::vector<const std::uint32_t*> decoded;
};

// The file's colour profile and density, as the toolkit's reader gives them; a quarter turn
// swaps the densities with the axes.
void takeMetadata(const Decoder& d, QImage& out, bool swapAxes)
{
    if (d.profile)
        out.setColorSpace(QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(d.profile), int(d.profileSize))));
    out.setDotsPerMeterX(dotsPerMetre(d.info, swapAxes ? d.info.Y_density : d.info.X_density));
    out.setDotsPerMeterY(dotsPerMetre(d.info, swapAxes ? d.info.X_density : d.info.Y_density));
}

// A fresh output of a camera photo is hundreds of megabytes: huge pages where the kernel
// gives them, and a helper mapping the rest while the decoder works.
QImage freshOutput(int width, int height)
{
    QImage out(width, height, QImage::Format_ARGB32);
    if (!out.isNull())
        preferHugePages(out.bits(), std::size_t(out.sizeInBytes()));
    return out;
}

// The decoder's rows go straight into the output, a band of row pointers at a time.
bool decodeInPlace(Decoder& d, QImage& out)
{
    const int height = out.height();
    std::vector<JSAMPROW> rows(kBandRows);
    for (int first = 0; first < height; first += kBandRows) {
        const int count = std::min(kBandRows, height - first);
        for (int i = 0; i < count; ++i)
            rows[std::size_t(i)] = out.scanLine(first + i);
        if (!readRows(&d, rows.data(), count))
            return false;
    }
    return true;
}

// The decoder's rows band by band into their turned places.
bool decodeTurnedInto(Decoder& d, QImage& out, QuarterTurn turn)
{
    const int width = out.height(), height = out.width();
    const QuarterTurnTarget target{out.bits(), out.bytesPerLine(), width, height, turn, 0xFF000000u};
    Bands bands(width);
    for (int first = 0; first < height; first += kBandRows) {
        const int count = std::min(kBandRows, height - first);
        if (!readRows(&d, bands.rows.data(), count))
            return false;
        target.place(bands.decoded.data(), first, count, 0, width);
    }
    return true;
}

JpegDecode decode(Decoder& d, const QuarterTurn* turn)
{
    JpegDecode result;
    if (!readHeader(&d))
        return result;
    // A frame may claim any size: it is checked before any memory is taken for it.
    result.problem = ImageReadProblem::ofSize(d.info.image_width, d.info.image_height, kImageBytesPerPixel8);
    if (result.problem || !startDecoding(&d))
        return result;
    const int width = int(d.info.output_width), height = int(d.info.output_height);
    QImage out = turn ? freshOutput(height, width) : freshOutput(width, height);
    if (out.isNull())
        return result;
    const PagePrefault prefault(out.bits(), out.sizeInBytes());
    if (!(turn ? decodeTurnedInto(d, out, *turn) : decodeInPlace(d, out)))
        return result;
    if (!finishDecoding(&d) || (d.troubled && !d.endedEarly))
        return result;
    takeMetadata(d, out, turn != nullptr);
    result.image = std::move(out);
    result.partlyRead = d.endedEarly;
    return result;
}

JpegDecode readJpeg(int fd, const QuarterTurn* turn)
{
    Decoder d;
    JpegDecode result;
    if (createDecoder(&d)) {
        useDescriptor(&d, fd);
        try {
            result = decode(d, turn);
        } catch (const std::bad_alloc&) {
            result = JpegDecode();
        }
    }
    std::free(d.profile);
    if (d.created)
        jpeg_destroy_decompress(&d.info);
    return result;
}

} // namespace

JpegDecode readJpegFile(int fd)
{
    return readJpeg(fd, nullptr);
}

JpegDecode readTurnedJpeg(int fd, QuarterTurn turn)
{
    return readJpeg(fd, &turn);
}
