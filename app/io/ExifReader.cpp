/*
 * Finds the orientation by passing over a JPEG's sections one at a time and walking the directory
 * tree inside its Exif sections. Both public entry points feed a ByteSource to readSections, which
 * loads each section whole, and readExifBlock then builds an ExifBlock over those bytes, so the
 * walk needs no further input. The walk starts at the first directory and recurses through
 * sub-directory entries and next-directory links. The ExifBlock carries the tag count, the result
 * and the set of visited directories from one step to the next. Damage inside an Exif block costs
 * only that part, while damage in the section sequence makes the whole answer 0.
 */
#include "io/ExifReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include <unistd.h>

namespace exif {

namespace {

std::FILE* diagnostics = stderr;

// Writes one message as a line: the prefix as it stands, the formatted text, then the newline, so
// formats carry no newline of their own.
void say(const char* prefix, const char* format, ...)
{
    if (!diagnostics)
        return;
    std::fputs(prefix, diagnostics);
    va_list args;
    va_start(args, format);
    std::vfprintf(diagnostics, format, args);
    va_end(args);
    std::fputc('\n', diagnostics);
}

// A damaged Exif block or section: the reading goes on or ends as the caller decides.
template <class... Args>
void reportExifProblem(const char* format, Args... args)
{
    say("Nonfatal Error : ", format, args...);
}

// For failures in the section sequence: each caller gives up reading after it, unlike after a
// nonfatal report.
template <class... Args>
void reportReadError(const char* format, Args... args)
{
    say("Error : ", format, args...);
}

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kExifDirectoryTag = 0x8769;
constexpr std::uint16_t kInteropDirectoryTag = 0xA005;
// The first directory is at nesting 0, so levels 0 to 4 are walked and level 5 is refused.
// Next-directory links count as a level too, which bounds the recursion for chains as well as for
// trees.
constexpr int kMaxNesting = 4;
// Caps the size of one value at 65536 * 8 = 524288 bytes before it is compared with the block.
constexpr std::uint32_t kMaxComponents = 65536;
// The length bytes, "Exif", two zero bytes, the byte order, 42 and the first offset.
constexpr std::size_t kExifHeaderBytes = 2 + 6 + 2 + 2 + 4;

// Bytes per component of the twelve TIFF field types, 1-based.
constexpr std::uint64_t kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// One Exif block: offsets are from the byte-order mark and every read is checked first.
class ExifBlock {
public:
    // Keeps a pointer to the bytes without copying them, so the section must outlive the block.
    ExifBlock(const std::uint8_t* base, std::uint64_t length, bool motorola)
        : base_(base), length_(length), motorola_(motorola)
    {
    }

    // Tests offset first so that the subtraction cannot wrap. With a length of 100, offset 96 and
    // 4 bytes fit; offset 97 and 4 bytes do not, since only 3 remain.
    bool fits(std::uint64_t offset, std::uint64_t bytes) const
    {
        return offset <= length_ && bytes <= length_ - offset;
    }
    // Reads without a check of its own, so the caller must have established the range. The bytes
    // 00 06 give 6 in Motorola order and 0x0600 in the other.
    std::uint16_t u16(std::uint64_t offset) const
    {
        const std::uint8_t* p = base_ + offset;
        return motorola_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t u32(std::uint64_t offset) const
    {
        const std::uint8_t* p = base_ + offset;
        // Each byte is widened to unsigned 32 bits before the shift: promoted to a signed int, a
        // byte of 0x80 or more moved by 24 would reach the sign bit.
        return motorola_ ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                         : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

    /// The first component of a value as an integer (rationals divided, reals truncated);
    /// the caller has checked that its bytes lie in the block.
    std::int64_t integerValue(std::uint64_t offset, int format) const;

    /// Walks a directory and what it links to. A damaged part is reported and passed over
    /// (an entry, a link, a whole directory); what was found before it stays found.
    void walk(std::uint64_t directory, int nesting);

    int orientation() const { return orientation_; }

private:
    void walkEntry(std::uint64_t entry, int nesting);
    void followNextLink(std::uint64_t link, int nesting);
    void takeOrientation(std::uint64_t valueAt, int format);

    const std::uint8_t* base_;
    std::uint64_t length_;
    bool motorola_;
    // Counts every orientation tag met, including one whose value was refused.
    int orientationTags_ = 0;
    int orientation_ = 0;
    // Offsets of the directories already entered. It lasts for the whole block, so no directory is
    // processed twice, whichever route leads to it.
    std::set<std::uint64_t> walked_;
};

std::int64_t ExifBlock::integerValue(std::uint64_t offset, int format) const
{
    // Maps infinities, NaN and magnitudes from 1e9 up to -1, because converting a real outside the
    // integer's range is undefined. The -1 then fails the orientation range check; 6.9 becomes 6.
    const auto real = [](double v) -> std::int64_t {
        return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<std::int64_t>(v) : -1;
    };
    switch (format) {
    case 6: return static_cast<std::int8_t>(base_[offset]);
    case 3: return u16(offset);
    case 8: return static_cast<std::int16_t>(u16(offset));
    case 4: return u32(offset);
    case 9: return static_cast<std::int32_t>(u32(offset));
    case 5:
    case 10: {
        // Numerator and denominator are two 32-bit words in a row: 6/1 gives 6 and 13/2 gives 6. A
        // zero denominator gives 0, which counts as no orientation.
        const std::uint32_t num = u32(offset), den = u32(offset + 4);
        if (den == 0)
            return 0;
        // Divides in 64 bits, so even the signed case -2147483648 / -1 has a result that fits.
        return format == 5 ? std::int64_t{num} / den
                           : std::int64_t{static_cast<std::int32_t>(num)} / static_cast<std::int32_t>(den);
    }
    case 11: {
        float f;
        const std::uint32_t bits = u32(offset);
        std::memcpy(&f, &bits, sizeof f);
        return real(f);
    }
    case 12: {
        double d;
        // The byte order also decides which 32-bit half comes first: the high half in Motorola
        // order, the low half otherwise.
        const std::uint64_t bits = motorola_ ? std::uint64_t{u32(offset)} << 32 | u32(offset + 4)
                                             : std::uint64_t{u32(offset + 4)} << 32 | u32(offset);
        std::memcpy(&d, &bits, sizeof d);
        return real(d);
    }
    default: return base_[offset]; // bytes, text, undefined
    }
}

void ExifBlock::takeOrientation(std::uint64_t valueAt, int format)
{
    ++orientationTags_;
    if (orientationTags_ > 2) {
        reportExifProblem("More than two orientation tags!");
        return;
    }
    // A second tag is ignored without a message; only from the third on is there a report. The
    // first tag settles the result even when its value is bad: after a first value of 9, a second
    // tag holding 6 still leaves 0.
    if (orientationTags_ == 2)
        return;
    const std::int64_t value = integerValue(valueAt, format);
    if (value < 0 || value > 8) {
        reportExifProblem("Undefined rotation value %lld", static_cast<long long>(value));
        orientation_ = 0;
        return;
    }
    orientation_ = static_cast<int>(value);
}

// Handles one 12-byte entry: tag at 0, format at 2, component count at 4, value or its offset at
// 8. The walk has already checked that all 12 bytes lie in the block.
void ExifBlock::walkEntry(std::uint64_t entry, int nesting)
{
    const std::uint16_t tag = u16(entry);
    const int format = u16(entry + 2);
    const std::uint32_t components = u32(entry + 4);
    // This check must come before the size lookup, which uses the format as an index into a table
    // of 13.
    if (format < 1 || format > 12) {
        reportExifProblem("Illegal number format %d for tag %04x", format, tag);
        return;
    }
    if (components > kMaxComponents) {
        reportExifProblem("Illegal number of components %d for tag %04x", static_cast<int>(components), tag);
        return;
    }
    // Three shorts take 6 bytes, so the entry holds an offset to them; one short takes 2 and sits
    // in the entry itself, at its start in either byte order.
    const std::uint64_t bytes = components * kFormatBytes[format];
    std::uint64_t valueAt = entry + 8;
    if (bytes > 4) {
        valueAt = u32(entry + 8);
        if (!fits(valueAt, bytes)) {
            reportExifProblem("Illegal value pointer for tag %04x", tag);
            return;
        }
    }
    // A value of at most 4 bytes lies in the entry; a tag without components has none.
    if (tag == kOrientationTag && components > 0)
        takeOrientation(valueAt, format);
    if (tag == kExifDirectoryTag || tag == kInteropDirectoryTag) {
        // The link is read straight from the entry's last four bytes, whatever format and count
        // the entry declares.
        const std::uint64_t target = u32(entry + 8);
        if (target >= length_) {
            reportExifProblem("Illegal exif or interop ofset directory link");
            return;
        }
        walk(target, nesting + 1);
    }
}

void ExifBlock::walk(std::uint64_t directory, int nesting)
{
    // Tested before the directory is recorded, so one refused here for its depth can still be
    // walked if a shorter route reaches it later.
    if (nesting > kMaxNesting) {
        reportExifProblem("Maximum directory nesting exceeded (corrupt exif header)");
        return;
    }
    // A directory met again is a loop; walking it again could also multiply the work.
    if (!walked_.insert(directory).second) {
        reportExifProblem("Directory linked twice (corrupt exif header)");
        return;
    }
    if (!fits(directory, 2)) {
        reportExifProblem("Illegally sized directory");
        return;
    }
    const std::uint64_t entries = u16(directory);
    // With two entries, a directory at 8 has its entries at 10 and 22 and its next link at 34. The
    // sum is 64-bit, so a large offset from the block cannot wrap.
    const std::uint64_t end = directory + 2 + 12 * entries;
    if (!fits(directory, 2 + 12 * entries)) {
        reportExifProblem("Illegally sized directory");
        return;
    }
    for (std::uint64_t i = 0; i < entries; ++i)
        walkEntry(directory + 2 + 12 * i, nesting);
    // A directory that ends the block with no room for a link is simply the last one. The link is
    // followed after all entries, which puts the tags of this directory and its sub-directories
    // first.
    if (fits(end, 4))
        followNextLink(u32(end), nesting);
}

// Cameras leave links a few bytes past the block's end: those are passed over silently.
void ExifBlock::followNextLink(std::uint64_t link, int nesting)
{
    // For a block of 100 bytes, links 100 to 119 are ignored silently and 120 is the first to be
    // reported.
    constexpr std::uint64_t kSlackPastEnd = 20;
    if (link == 0)
        return;
    if (link < length_)
        walk(link, nesting + 1);
    else if (link - length_ >= kSlackPastEnd)
        reportExifProblem("Illegal subdirectory link");
}

// Reads one section's marker code after its 0xFF bytes; -1 when the read fails.
int readMarkerCode(ByteSource& source)
{
    int padding = 0;
    for (;;) {
        const int c = source.next();
        if (c < 0) {
            reportReadError("Premature end of file?");
            return -1;
        }
        if (c != 0xFF)
            return c;
        // Up to six 0xFF bytes may precede the code; the seventh ends the reading.
        if (++padding >= 7) {
            say("", "too many padding bytes");
            return -1;
        }
    }
}

// A quick test that lets APP1 sections with other content pass without a message. The two zero
// bytes after the name are left to readExifBlock, which reports a mismatch.
bool startsWithExif(const std::vector<std::uint8_t>& section)
{
    return section.size() >= 6 && std::memcmp(section.data() + 2, "Exif", 4) == 0;
}

// Reads the sections up to the start of scan; false when they end early or are damaged.
bool readSections(ByteSource& source, int& orientation)
{
    if (source.next() != 0xFF || source.next() != 0xD8)
        return false;
    for (;;) {
        const int marker = readMarkerCode(source);
        if (marker < 0)
            return false;
        const int high = source.next();
        const int low = source.next();
        if (high < 0 || low < 0) {
            reportReadError("Premature end of file?");
            return false;
        }
        // The length counts its own two bytes: 00 10 means 16, so 14 more are read, and 2 means an
        // empty section. Anything less would make the subtraction below wrap.
        const std::size_t length = static_cast<std::size_t>(high << 8 | low);
        if (length < 2) {
            reportReadError("invalid marker");
            return false;
        }
        std::vector<std::uint8_t> section;
        try {
            section.resize(length);
        } catch (const std::bad_alloc&) {
            reportReadError("Could not allocate memory");
            return false;
        }
        // The length bytes are put back in front because readExifBlock expects them there and
        // finds "Exif" at offset 2.
        section[0] = static_cast<std::uint8_t>(high);
        section[1] = static_cast<std::uint8_t>(low);
        if (source.read(section.data() + 2, length - 2) != length - 2) {
            reportReadError("Premature end of file?");
            return false;
        }
        if (marker == 0xDA)
            return true; // start of scan: the image data is not read
        if (marker == 0xD9) {
            say("", "No image in jpeg!");
            return false;
        }
        if (marker == 0xE1 && startsWithExif(section)) {
            const int found = readExifBlock(section.data(), section.size());
            // A later block without an orientation leaves the earlier result in place.
            if (found != 0)
                orientation = found;
        }
    }
}

} // namespace

int MemorySource::next()
{
    // Bytes come back as 0 to 255, so 0xFF is never mistaken for the -1 that marks the end.
    return position_ < size_ ? data_[position_++] : -1;
}

std::size_t MemorySource::read(std::uint8_t* out, std::size_t n)
{
    // The position never passes the size, so the subtraction cannot wrap; at the end the count is
    // 0 and the copy is skipped.
    const std::size_t count = std::min(n, size_ - position_);
    if (count > 0)
        std::memcpy(out, data_ + position_, count);
    position_ += count;
    return count;
}

void setDiagnostics(std::FILE* stream)
{
    diagnostics = stream;
}

int readExifBlock(const std::uint8_t* section, std::size_t size)
{
    // The minimum of 16 bytes leaves at least 8 after the skipped prefix, which covers the
    // unchecked reads of the byte order, the 42 and the first offset.
    if (size < kExifHeaderBytes || std::memcmp(section + 2, "Exif\0\0", 6) != 0) {
        reportExifProblem("Incorrect Exif header");
        return 0;
    }
    const std::uint8_t* start = section + 8;
    const bool motorola = start[0] == 'M' && start[1] == 'M';
    if (!motorola && !(start[0] == 'I' && start[1] == 'I')) {
        reportExifProblem("Invalid Exif alignment marker.");
        return 0;
    }
    ExifBlock block(start, size - 8, motorola);
    if (block.u16(2) != 42) {
        reportExifProblem("Invalid Exif start (1)");
        return 0;
    }
    const std::uint64_t firstDirectory = block.u32(4);
    // Only a remark: the walk still starts there and does its own bounds checks.
    if (firstDirectory < 8 || firstDirectory > 16)
        reportExifProblem("Suspicious offset of first IFD value");
    block.walk(firstDirectory, 0);
    return block.orientation();
}

int readJpegOrientation(ByteSource& source)
{
    int orientation = 0;
    // An orientation already found is dropped when the sections after it turn out damaged or end
    // early.
    return readSections(source, orientation) ? orientation : 0;
}

namespace {

// The file's bytes from its start, by position, a buffer at a time.
class DescriptorSource : public ByteSource {
public:
    explicit DescriptorSource(int fd) : fd_(fd) {}
    int next() override
    {
        if (start_ == end_ && !refill())
            return -1;
        return buffer_[start_++];
    }
    std::size_t read(std::uint8_t* out, std::size_t n) override
    {
        std::size_t done = 0;
        // Takes what is buffered before refilling, so calls to next and read can be mixed without
        // losing bytes. A short count means the file ended or a read failed.
        while (done < n && (start_ < end_ || refill())) {
            const std::size_t part = std::min(n - done, end_ - start_);
            std::memcpy(out + done, buffer_ + start_, part);
            start_ += part;
            done += part;
        }
        return done;
    }

private:
    // Overwrites the whole buffer, so it is called only once every buffered byte has been used. On
    // failure the two indexes stay equal and the buffer still counts as empty.
    bool refill()
    {
        ssize_t got = 0;
        do
            got = ::pread(fd_, buffer_, sizeof buffer_, offset_);
        while (got < 0 && errno == EINTR);
        // A read error is treated like the end of the file; only an interrupted call is tried
        // again.
        if (got <= 0)
            return false;
        offset_ += got;
        start_ = 0;
        end_ = std::size_t(got);
        return true;
    }

    int fd_;
    off_t offset_ = 0;
    std::uint8_t buffer_[4096];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace

int readJpegDescriptorOrientation(int fd, const char* name)
{
    DescriptorSource source(fd);
    int orientation = 0;
    // A sound JPEG without an orientation also gives 0, but without this message.
    if (!readSections(source, orientation)) {
        say("", "Not JPEG: %s", name);
        return 0;
    }
    return orientation;
}

} // namespace exif
