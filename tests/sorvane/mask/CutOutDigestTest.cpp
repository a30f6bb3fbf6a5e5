// Pins the bytes of a cut-out of a real photograph in the three pixel types as 64-bit FNV-1a
// digests recorded from a known-good build: the whole road of Generate Mask (blend area,
// distances, pyramid feathering) over an analysed photo with an elliptic trimap. Work that
// makes the cut-out cheaper must leave every digest as it is; to re-record after a change
// meant to move the bytes, take the digests the failures print.

#include "GenerateFixture.h"

#include "../AnalysisDigests.h"

#include "support/ForcedProcessors.h"
#include "support/Photos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

// Keep in an ellipse, Delete over the top fifth, `rest` (Blend or Unassigned) elsewhere:
// most pixels go through the blend formula.
std::vector<std::uint8_t> mostlyOpenTrimap(int w, int h, std::uint8_t rest)
{
    std::vector<std::uint8_t> t(std::size_t(w) * h, rest);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double y = (r + 0.5 - 0.6 * h) / (0.25 * h), x = (c + 0.5 - w / 2.0) / (0.2 * w);
            if (r < h / 5)
                t[std::size_t(r) * w + c] = kDelete;
            else if (x * x + y * y < 1.0)
                t[std::size_t(r) * w + c] = kKeep;
        }
    return t;
}

// A source larger than the session's image (K = 2, 4 and 8, as a workspace divisor gives):
// the feathering reads the session's image for its colour estimates and blends every output
// pixel of a work cell from the same cell's samples.
TEST_F(CutOutDigestTest, CutOutBytesAreUnchangedWhenTheSourceIsLargerThanTheSession)
{
    const struct Case {
        const char* name;
        int width, height, k;
        std::uint8_t rest;
        int pixelType, maximum;
        std::uint64_t digest;
    } cases[] = {{"K 8, unmarked, 8 bits", 180, 120, 8, kUnassigned, SvPixelType::Rgba8, 255, 0x4982c2f574461467ULL},
                 {"K 4, Blend, 16 bits", 180, 120, 4, kBlend, SvPixelType::Rgba16, 65535, 0x8767a88ab39a84a5ULL},
                 {"K 2, unmarked, 0..32768", 360, 240, 2, kUnassigned, SvPixelType::Rgba32768, 32768,
                  0x640372aa54c96cf4ULL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto small = loadPhoto("ColorfulCups", c.width, c.height);
        const auto full = loadPhoto("ColorfulCups", c.width * c.k, c.height * c.k);
        TESSARO_REQUIRE_PHOTO(small);
        TESSARO_REQUIRE_PHOTO(full);
        if (library != nullptr)
            SvFinish(library);
        Buffer<std::uint8_t> image(small->width, small->height, 255);
        image.data = small->rgba;
        begin(image);
        analyse();
        setStatus(mostlyOpenTrimap(c.width, c.height, c.rest));
        std::uint64_t got = 0;
        auto digestOf = [&](auto source) {
            auto output = source;
            ASSERT_EQ(generate(output, source, c.pixelType), SvResult::Ok);
            Digest d;
            d.bytes(output.data.data(), output.data.size() * sizeof(output.data[0]));
            got = d.result();
        };
        if (c.pixelType == SvPixelType::Rgba8)
            digestOf(widened<std::uint8_t>(*full, c.maximum));
        else
            digestOf(widened<std::uint16_t>(*full, c.maximum));
        EXPECT_EQ(got, c.digest) << std::hex << "0x" << got;
    }
}

// The cut-out's bytes and the status after the run for each worker count: the same for
// 1, 2 and 8 workers, at K = 1 and 2, with the rest of the photo Blend or unmarked, in the
// pyramid and the membrane colour model.
TEST_F(CutOutDigestTest, TheCutOutIsTheSameOnOneTwoAndEightWorkers)
{
    const auto photo = loadPhoto("ColorfulCups", 360, 240);
    const auto large = loadPhoto("ColorfulCups", 720, 480);
    TESSARO_REQUIRE_PHOTO(photo);
    TESSARO_REQUIRE_PHOTO(large);
    Buffer<std::uint8_t> image(photo->width, photo->height, 255);
    image.data = photo->rgba;
    begin(image);
    analyse();
    const int w = photo->width, h = photo->height;
    SvPatchBlend membrane{};
    membrane.mask = SvStatusRecord{40, 100, 200, 120, 0, 0, nullptr};
    membrane.blendType = 3;
    membrane.firstFraction = 0.3f;
    const struct Case {
        const char* name;
        std::uint8_t rest;
        bool twice;        // K = 2
        bool sixteenBits;
        const SvPatchBlend* patch;
    } cases[] = {{"Blend, K 1", kBlend, false, false, nullptr},
                 {"unmarked, K 1", kUnassigned, false, false, nullptr},
                 {"Blend, K 2", kBlend, true, false, nullptr},
                 {"unmarked, K 2, 16 bits", kUnassigned, true, true, nullptr},
                 {"Blend, membrane Patch", kBlend, false, false, &membrane}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> trimap = mostlyOpenTrimap(w, h, c.rest);
        const Photo& full = c.twice ? *large : *photo;
        std::string first;
        for (int workers : {1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << workers << " workers");
            setStatus(trimap);
            const tessaro::testsupport::ForcedProcessors forced(workers);
            std::string bytes;
            auto run = [&](auto source) {
                auto output = source;
                ASSERT_EQ(generate(output, source, c.sixteenBits ? SvPixelType::Rgba16 : SvPixelType::Rgba8, nullptr,
                                   c.patch, c.patch ? 1u : 0u),
                          SvResult::Ok);
                bytes.assign(reinterpret_cast<const char*>(output.data.data()), output.data.size() * sizeof(output.data[0]));
            };
            if (c.sixteenBits)
                run(widened<std::uint16_t>(full, 65535));
            else
                run(widened<std::uint8_t>(full, 255));
            const std::vector<std::uint8_t> after = statusBytes();
            bytes.append(after.begin(), after.end());
            if (workers == 1)
                first = bytes;
            else
                EXPECT_TRUE(bytes == first);
        }
    }
}

} // namespace cut_out_digest_test

} // namespace
} // namespace sorvane::testing
