#pragma once
// Whether the machine can hold an image through its analysis and cut-out. A small file can
// claim a huge image (a 1.6 MB PNG decodes to 16384 x 16384 at 16 bits); such an image is
// refused before its pixels are decoded, rather than driving the machine into swapping or
// the kernel's out-of-memory killer halfway through the work.

#include <cstdint>
#include <vector>

/// Bytes a pixel that the whole program holds at its peak beyond the document's own
/// images: the engine's analysis and cut-out, the mask overlays, the display pixmaps and the
/// toolkit's copies (measured on whole runs of the program; NOTES.md has the figures).
inline constexpr std::uint64_t kWorkBytesPerPixel = 64;

/// Bytes a pixel of the document's images: the source and its working copy, each with its
/// 8-bit display copy when the pixels are 16-bit.
inline constexpr std::uint64_t kImageBytesPerPixel8 = 2 * 4;
inline constexpr std::uint64_t kImageBytesPerPixel16 = 2 * (8 + 4);

/// What an image of width x height needs and what the machine offers.
struct MemoryNeed {
    std::uint64_t needed = 0; ///< bytes, images and work
    std::uint64_t budget = 0; ///< bytes the program may take (a share of physical memory)
    std::uint64_t physical = 0;
    bool fits() const { return needed <= budget; }
};

/// The need of an image whose document images take imageBytesPerPixel a pixel.
MemoryNeed memoryNeedOf(std::uint64_t width, std::uint64_t height, std::uint64_t imageBytesPerPixel);

/// One image of a document as its file's header claims it, with the bytes a pixel of it
/// takes once decoded.
struct ImageClaim {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bytesPerPixel = 0;
};

/// The need of a document whose images are all held at once (a project's): every image's
/// pixels at its own bytes, and the work once, for the largest of them.
MemoryNeed memoryNeedOfImages(const std::vector<ImageClaim>& images);

/// The machine's physical memory in bytes (what a test set, when it did).
std::uint64_t physicalMemoryBytes();

/// The share of physical memory an image may take: the rest is left to the system and the
/// programs beside this one (there may be no swap to fall back on).
std::uint64_t memoryBudgetBytes();

/// Replaces the machine's figure for as long as it lives (tests: results that do not hang on
/// the size of the machine they run on). GUI thread only.
class ScopedPhysicalMemory {
public:
    explicit ScopedPhysicalMemory(std::uint64_t bytes);
    ~ScopedPhysicalMemory();
    ScopedPhysicalMemory(const ScopedPhysicalMemory&) = delete;
    ScopedPhysicalMemory& operator=(const ScopedPhysicalMemory&) = delete;

private:
    std::uint64_t previous_;
};
