#pragma once
// The JPEG section reader and Exif walker that find a photograph's orientation tag. Plain
// C++ without the toolkit, so the fuzz target builds it alone. Every read of the Exif block
// is checked against the block's bounds in 64-bit arithmetic: a damaged part of the
// structure is passed over, never read outside the data.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace exif {

/// Where the section reader takes its bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// The next byte, or -1 at the end.
    virtual int next() = 0;
    /// Reads up to n bytes into out; the number read.
    virtual std::size_t read(std::uint8_t* out, std::size_t n) = 0;
};

/// Bytes in memory (not owned).
class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int next() override;
    std::size_t read(std::uint8_t* out, std::size_t n) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

/// Where the readers' messages go ("Error : ...", "Nonfatal Error : ..."); null silences
/// them. The error stream at start. Set before reading, from one thread.
void setDiagnostics(std::FILE* stream);

/// Reads a JPEG's sections from the start of the file up to the start of scan and answers
/// the orientation (1..8) of its Exif block, 0 when there is none: the source is no JPEG,
/// its sections end early or are damaged, the Exif block holds none (readExifBlock says
/// what damage it passes over), or the tag holds a value outside 0..8. With more than one
/// Exif block, a later block's tag replaces an earlier one's.
int readJpegOrientation(ByteSource& source);

/// The orientation of one APP1 section: its two length bytes, then "Exif", two zero bytes
/// and the TIFF-style block; size counts all of it. 0 when there is no orientation tag or
/// the header is damaged (too short, not "Exif", no byte order, not 42). Damage further in
/// skips only the part it is in: an entry whose format, count or value is bad, a link
/// outside the block (a next-directory link less than 20 bytes past the end silently), a
/// directory that does not fit, nesting deeper than 4, a directory reached twice; an
/// orientation found before it stays. Of several orientation tags the first met wins (a
/// directory's entries in order, a sub-directory when its entry is met, the next directory
/// last).
int readExifBlock(const std::uint8_t* section, std::size_t size);

/// readJpegOrientation over the file open at fd, from its start, read by position (the
/// descriptor's offset stays where it was); 0 when it is no JPEG ("Not JPEG" and the name
/// on the diagnostics stream).
int readJpegDescriptorOrientation(int fd, const char* name);

} // namespace exif
