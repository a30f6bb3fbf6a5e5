#include "io/JpegTurnReader.h"

#include "support/HugePages.h"
#include "support/RegularFile.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Decoded rows per band: 64 rows of a 12 MP photograph are about 1 MiB.
constexpr int kBandRows = 64;

// Buffers from this size on have their pages mapped by a helper thread.
constexpr std::uintptr_t kPrefaultBytes = 4u << 20;

// libjpeg's errors jump back to the step that called it; its warnings only mark the file as
// troubled, so the toolkit reads it instead.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    bool troubled = false;
    bool created = false;
    JOCTET* profile = nullptr;
    unsigned profileSize = 0;
};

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
    if (level < 0)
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

bool startDecoding(Decoder* d, std::FILE* file)
{
    if (setjmp(d->jump))
        return false;
    jpeg_stdio_src(&d->info, file);
    jpeg_save_markers(&d->info, JPEG_APP0 + 2, 0xFFFF); // colour profile chunks
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK)
        return false;
    const J_COLOR_SPACE space = d->info.jpeg_color_space;
    if (space != JCS_YCbCr && space != JCS_RGB && space != JCS_GRAYSCALE)
        return false;
    jpeg_read_icc_profile(&d->info, &d->profile, &d->profileSize);
    d->info.out_color_space = JCS_EXT_BGRX; // the memory order of ARGB32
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

/// A header may claim any size: an image the toolkit's readers would refuse is left to them
/// (they refuse it), before its memory is taken.
bool withinReaderLimit(int width, int height)
{
    const int limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || std::uint64_t(width) * std::uint64_t(height) * 4 <= std::uint64_t(limitMb) << 20;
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

QImage decode(Decoder& d, std::FILE* file, const QuarterTurn* turn)
{
    if (!startDecoding(&d, file))
        return {};
    const int width = int(d.info.output_width), height = int(d.info.output_height);
    if (width <= 0 || height <= 0 || !withinReaderLimit(width, height))
        return {};
    QImage out = turn ? freshOutput(height, width) : freshOutput(width, height);
    if (out.isNull())
        return {};
    const PagePrefault prefault(out.bits(), out.sizeInBytes());
    if (!(turn ? decodeTurnedInto(d, out, *turn) : decodeInPlace(d, out)))
        return {};
    if (!finishDecoding(&d) || d.troubled)
        return {};
    takeMetadata(d, out, turn != nullptr);
    return out;
}

QImage readJpeg(const QString& path, const QuarterTurn* turn)
{
    const FilePointer file(openRegularFileStream(QFile::encodeName(path).constData()));
    if (!file)
        return {};
    Decoder d;
    QImage out;
    if (createDecoder(&d)) {
        try {
            out = decode(d, file.get(), turn);
        } catch (const std::bad_alloc&) {
            out = QImage();
        }
    }
    std::free(d.profile);
    if (d.created)
        jpeg_destroy_decompress(&d.info);
    return out;
}

} // namespace

QImage readJpegFile(const QString& path)
{
    return readJpeg(path, nullptr);
}

QImage readTurnedJpeg(const QString& path, QuarterTurn turn)
{
    return readJpeg(path, &turn);
}
