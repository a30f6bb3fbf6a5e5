/*
 * Moves layer pixels between the host's five-component CMYK rows and four-channel images, using
 * the host's colour-space suite for the colour arithmetic. Reading and writing have the same
 * shape: gather the colours of the whole layer into one temporary, convert it in place row by row
 * through convertColours, then scatter the result. Transparency never enters the temporary; it is
 * copied straight from source pixel to target pixel. Because the destination is written only in
 * the last pass, a failed allocation or conversion leaves it untouched. The suite is held for the
 * length of one convertColours call, so once per row here.
 */
#include "HostCmykRows.h"

#include "HostResults.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace hostplugin {

namespace {

// In bytes, and checked only by allocateColours. A plain shared variable without locking, so it
// must not be changed while another thread converts.
std::size_t temporaryLimit = std::numeric_limits<std::size_t>::max();

template <class Channel> struct ColourOf;
template <> struct ColourOf<std::uint8_t> { using type = HostColour8; };
template <> struct ColourOf<std::uint16_t> { using type = HostColour16; };

// Dividing the limit avoids multiplying count, which could overflow. With a limit of 10 bytes and
// a 4-byte colour, 10 / 4 = 2, so 2 colours pass and 3 throw.
template <class Colour>
std::vector<Colour> allocateColours(std::size_t count)
{
    if (count > temporaryLimit / sizeof(Colour))
        throw std::bad_alloc();
    return std::vector<Colour>(count);
}

// Holds the colour-space suite for one convertColours call.
class ColourSpaceHold {
public:
    // Throws unless a usable suite was acquired, so suite() can dereference without a check.
    explicit ColourSpaceHold(const SPBasicSuite* basic) : basic_(basic)
    {
        const void* suite = nullptr;
        if (!basic_ || !basic_->AcquireSuite
            || basic_->AcquireSuite(kHostColourSpaceSuiteName, kHostColourSpaceSuiteVersion, &suite) != 0)
            throwCode(kCodeSuiteNotFound);
        acquired_ = true;
        suite_ = static_cast<const ColourSpaceSuite*>(suite);
        if (!suite_) { // an empty answer counts as no suite
            // The destructor does not run when a constructor throws, so the acquired suite has to
            // be given back here.
            release();
            throwCode(kCodeSuiteNotFound);
        }
    }
    ~ColourSpaceHold() { release(); }
    ColourSpaceHold(const ColourSpaceHold&) = delete;
    ColourSpaceHold& operator=(const ColourSpaceHold&) = delete;

    const ColourSpaceSuite& suite() const { return *suite_; }

private:
    // Clearing acquired_ keeps each acquire matched by at most one release.
    void release()
    {
        if (acquired_ && basic_->ReleaseSuite)
            basic_->ReleaseSuite(kHostColourSpaceSuiteName, kHostColourSpaceSuiteVersion);
        acquired_ = false;
    }

    // Not owned; it must stay valid until the destructor has released the suite.
    const SPBasicSuite* basic_;
    const ColourSpaceSuite* suite_ = nullptr;
    bool acquired_ = false;
};

// A suite without the function for this depth answers -1, which the caller treats like any other
// failed conversion.
std::int32_t convertChunk(const ColourSpaceSuite& suite, std::int16_t source, std::int16_t target,
                          HostColour8* colours, std::int16_t count)
{
    return suite.Convert8 ? suite.Convert8(source, target, colours, count) : -1;
}

std::int32_t convertChunk(const ColourSpaceSuite& suite, std::int16_t source, std::int16_t target,
                          HostColour16* colours, std::int16_t count)
{
    return suite.Convert16 ? suite.Convert16(source, target, colours, count) : -1;
}

template <class Colour>
void convertInChunks(const SPBasicSuite* basic, std::size_t count, std::int16_t source,
                     std::int16_t target, Colour* colours)
{
    // Taken before the loop, so a missing suite throws even when count is 0. Its destructor
    // releases the suite when a chunk throws.
    const ColourSpaceHold hold(basic);
    while (count > 0) {
        // The limit keeps the cast to 16 bits from changing the value. 70000 colours go as 32767,
        // 32767 and 4466.
        const std::size_t n = std::min(count, kMaxColoursPerConvert);
        // Chunks converted before the failure stay converted, so after a throw the caller's
        // colours are a mix of both spaces.
        if (convertChunk(hold.suite(), source, target, colours, static_cast<std::int16_t>(n)) != 0)
            throwCode(kCodeSuiteNotFound);
        colours += n;
        count -= n;
    }
}

template <class Channel>
void writeCmyk(const SPBasicSuite* basic, const RgbaView<Channel>& image, const HostRows& out)
{
    using Colour = typename ColourOf<Channel>::type;
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<Colour> colours = allocateColours<Colour>(width * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const Channel* in = image.row(y);
        Colour* row = colours.data() + y * width;
        // Reverses the channel order: a pixel of blue 10, green 20, red 30 becomes 0, 30, 20, 10.
        for (std::size_t x = 0; x < width; ++x, in += 4)
            row[x] = Colour{{0, in[2], in[1], in[0]}};
    }
    for (int y = 0; y < image.height; ++y)
        convertColours(basic, width, kHostSpaceRGB, kHostSpaceCMYK, colours.data() + y * width);
    // The first write to out. Merging this loop with the conversion above would leave a
    // half-written layer when a later row fails.
    for (int y = 0; y < image.height; ++y) {
        const Channel* in = image.row(y);
        const Colour* row = colours.data() + y * width;
        for (int x = 0; x < image.width; ++x, in += 4) {
            unsigned char* p = out.pixel(x, y);
            for (int k = 0; k < 4; ++k)
                storeComponent<Channel>(p, k, row[x].component[k]);
            // The fifth component is the image's own alpha, since the temporary holds colour only.
            storeComponent<Channel>(p, 4, in[3]);
        }
    }
}

} // namespace

void convertColours(const SPBasicSuite* basic, std::size_t count, std::int16_t sourceSpace,
                    std::int16_t targetSpace, HostColour8* colours)
{
    convertInChunks(basic, count, sourceSpace, targetSpace, colours);
}

void convertColours(const SPBasicSuite* basic, std::size_t count, std::int16_t sourceSpace,
                    std::int16_t targetSpace, HostColour16* colours)
{
    convertInChunks(basic, count, sourceSpace, targetSpace, colours);
}

template <class Channel>
void readCmykRows(const SPBasicSuite* basic, const HostRows& in, const RgbaView<Channel>& image)
{
    using Colour = typename ColourOf<Channel>::type;
    const auto width = static_cast<std::size_t>(image.width);
    std::vector<Colour> colours = allocateColours<Colour>(width * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        Colour* row = colours.data() + y * width;
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < 4; ++k)
                row[x].component[k] = loadComponent<Channel>(in.pixel(x, y), k);
    }
    for (int y = 0; y < image.height; ++y)
        convertColours(basic, width, kHostSpaceCMYK, kHostSpaceRGB, colours.data() + y * width);
    // The suite's leading component is dropped; transparency comes from the host pixel.
    for (int y = 0; y < image.height; ++y) {
        Channel* out = image.row(y);
        const Colour* row = colours.data() + y * width;
        for (int x = 0; x < image.width; ++x, out += 4) {
            // Component 3 is blue and goes first; component 0 is never read.
            out[0] = row[x].component[3];
            out[1] = row[x].component[2];
            out[2] = row[x].component[1];
            out[3] = loadComponent<Channel>(in.pixel(x, y), 4);
        }
    }
}

// The template's body is visible only in this source, so other sources link against these two
// instantiations. A further channel type needs its own line here and a ColourOf entry.
template void readCmykRows<std::uint8_t>(const SPBasicSuite*, const HostRows&, const RgbaView8&);
template void readCmykRows<std::uint16_t>(const SPBasicSuite*, const HostRows&, const RgbaView16&);

void writeCmyk8(const SPBasicSuite* basic, const RgbaView8& image, const HostRows& out)
{
    writeCmyk(basic, image, out);
}

void writeCmyk16(const SPBasicSuite* basic, const RgbaView16& image, const HostRows& out)
{
    writeCmyk(basic, image, out);
}

void setTemporaryLimitForTesting(std::size_t bytes)
{
    temporaryLimit = bytes;
}

} // namespace hostplugin
