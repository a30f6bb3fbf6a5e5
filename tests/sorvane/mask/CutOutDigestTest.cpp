// Pins the bytes of a cut-out of a real photograph in the three pixel types as 64-bit FNV-1a
// digests recorded from a known-good build: the whole road of Generate Mask (blend area,
// distances, pyramid feathering) over an analysed photo with an elliptic trimap. Work that
// makes the cut-out cheaper must leave every digest as it is; to re-record after a change
// meant to move the bytes, take the digests the failures print.

#include "GenerateFixture.h"

#include "../AnalysisDigests.h"

#include "support/Photos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sorvane::testing {
namespace {

namespace cut_out_digest_test {

using namespace tessaro::testsupport;

// Keep inside an ellipse, Blend across a band of about a tenth of its size, Delete outside.
std::vector<std::uint8_t> ellipseTrimap(int w, int h)
{
    std::vector<std::uint8_t> t(std::size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double y = (r + 0.5 - h / 2.0) / (0.35 * h), x = (c + 0.5 - w / 2.0) / (0.35 * w);
            const double d = x * x + y * y;
            t[std::size_t(r) * w + c] = d < 0.8 ? kKeep : d > 1.2 ? kDelete : kBlend;
        }
    return t;
}

// The photograph widened to a channel type of maximum max, rounded to the nearest.
template <class C>
Buffer<C> widened(const Photo& photo, int maximum)
{
    Buffer<C> b(photo.width, photo.height, maximum);
    for (std::size_t i = 0; i < b.data.size(); ++i)
        b.data[i] = C((photo.rgba[i] * maximum + 127) / 255);
    return b;
}

class CutOutDigestTest : public GenerateTest {
protected:
    template <class C>
    std::uint64_t cutOutDigest(const Photo& photo, int pixelType, int maximum)
    {
        setStatus(ellipseTrimap(photo.width, photo.height));
        Buffer<C> source = widened<C>(photo, maximum);
        Buffer<C> output = source;
        EXPECT_EQ(generate(output, source, pixelType), SvResult::Ok);
        int blended = 0;   // the digest must cover feathered pixels, not only copies
        for (std::size_t i = 3; i < output.data.size(); i += 4)
            blended += output.data[i] != 0 && output.data[i] != C(maximum);
        EXPECT_GT(blended, 1000);
        Digest d;
        d.bytes(output.data.data(), output.data.size() * sizeof(C));
        return d.result();
    }
};

TEST_F(CutOutDigestTest, CutOutBytesAreUnchangedInEveryPixelType)
{
    const auto photo = loadPhoto("ColorfulCups", 360, 240);
    TESSARO_REQUIRE_PHOTO(photo);
    Buffer<std::uint8_t> image(photo->width, photo->height, 255);
    image.data = photo->rgba;
    begin(image);
    analyse();
    const struct {
        int pixelType, maximum;
        std::uint64_t digest;
    } cases[] = {{SvPixelType::Rgba8, 255, 0x602d0d71d364a78aULL},
                 {SvPixelType::Rgba16, 65535, 0x17a620299e40064eULL},
                 {SvPixelType::Rgba32768, 32768, 0xc155ac4cebe84721ULL}};
    for (const auto& c : cases) {
        const std::uint64_t got = c.pixelType == SvPixelType::Rgba8
                                      ? cutOutDigest<std::uint8_t>(*photo, c.pixelType, c.maximum)
                                      : cutOutDigest<std::uint16_t>(*photo, c.pixelType, c.maximum);
        EXPECT_EQ(got, c.digest) << "pixel type " << c.pixelType << std::hex << ": 0x" << got;
    }
}

} // namespace cut_out_digest_test

} // namespace
} // namespace sorvane::testing
