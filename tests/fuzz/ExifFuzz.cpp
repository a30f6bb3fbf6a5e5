// libFuzzer target for the JPEG section reader and the Exif walker: each input is read as a
// whole file and, behind an APP1 header, as an Exif block. Every buffer is exactly as long
// as its data, so a read past the end is an AddressSanitizer report.
#include "io/ExifReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    exif::setDiagnostics(nullptr);
    exif::MemorySource file(data, size);
    int orientation = exif::readJpegOrientation(file);
    if (orientation < 0 || orientation > 8)
        __builtin_trap();

    if (size > 0xFFFF - 8)
        return 0;
    std::vector<std::uint8_t> section(8 + size);
    section[0] = std::uint8_t((section.size()) >> 8);
    section[1] = std::uint8_t(section.size());
    std::memcpy(section.data() + 2, "Exif\0\0", 6);
    if (size > 0)
        std::memcpy(section.data() + 8, data, size);
    orientation = exif::readExifBlock(section.data(), section.size());
    if (orientation < 0 || orientation > 8)
        __builtin_trap();
    return 0;
}
