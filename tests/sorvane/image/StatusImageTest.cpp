/*
 * Checks SvNewStatusImage, which turns a client's colour pixels into a byte image holding 1 where
 * alpha equals the channel maximum and 0 elsewhere, and the SvInImage records behind such images.
 * The fixture opens a library for each test and closes it afterwards. Typed tests repeat the pixel
 * checks for three colour layouts, with ClientImage supplying the input and TypeOf the type number
 * to pass. Failure tests expect null and then look at library->images, which must still be empty.
 * The closing tests need no library and build records over memory they own.
 */
#include "core/LiveHandles.h"
#include "facade/FacadeFrame.h"
#include "image/PixelViews.h"
#include "session/SvInImage.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace sorvane {
namespace {

struct LibraryFixture : ::testing::Test {
    SvLibrary* library = SvInit();
    ~LibraryFixture() override
    {
        // A test may leave a fault armed or the library marked dead, and both are undone so that
        // SvFinish can be expected to succeed. Tests do not release the images they make, so
        // SvFinish must also return Ok with images still registered.
        disarmFault();
        library->dead = false;
        EXPECT_EQ(SvFinish(library), SvResult::Ok);
    }
};

// A client image of one colour type with padded rows and alphas near the channel maximum.
template <class Px>
struct ClientImage {
    using C = typename Px::Channel;
    // rowPixels is the distance between rows in pixels, padding included; indexing by width
    // instead would drift into the padding from row 1 on.
    int width, height, rowPixels;
    std::vector<typename Px::Pixel> pixels;
    ClientImage(int w, int h, int padding, unsigned seed) : width(w), height(h), rowPixels(w + padding)
    {
        pixels.resize(std::size_t(rowPixels) * h);
        std::mt19937 rng(seed);
        // The constants narrow to the channel type. In 8 bits 65535 becomes 255, which is opaque,
        // and 32768 becomes 0. In the 0..32768 layout 65535 lies above the maximum and must not
        // count as opaque.
        const C alphas[] = {Px::opaque, C(Px::opaque - 1), 0, C(Px::opaque / 2), C(65535), C(255), C(32768)};
        for (auto& p : pixels) {
            // The order in which these arguments draw from rng is left to the compiler, so pixels
            // may differ between compilers. Expectations are therefore read back through opaque().
            p = typename Px::Pixel(C(rng()), C(rng()), C(rng()), alphas[rng() % 7]);
        }
    }
    std::int32_t rowBytes() const { return std::int32_t(rowPixels * sizeof(typename Px::Pixel)); }
    bool opaque(int y, int x) const { return pixels[std::size_t(y) * rowPixels + x][3] == Px::opaque; }
};

// The general template is only declared, so adding a pixel type to ColourTypes without a number
// here fails to compile.
template <class Px> struct TypeOf;
template <> struct TypeOf<Rgba8> { static constexpr int value = 1; };
template <> struct TypeOf<Rgba16> { static constexpr int value = 2; };
template <> struct TypeOf<Rgba32768> { static constexpr int value = 3; };

template <class Px> struct NewStatusImageTyped : LibraryFixture {};
using ColourTypes = ::testing::Types<Rgba8, Rgba16, Rgba32768>;
TYPED_TEST_SUITE(NewStatusImageTyped, ColourTypes);

// The fixture is a template, so its members are reached through this->, which delays the lookup
// until the type is known.
TYPED_TEST(NewStatusImageTyped, OnlyPixelsAtTheChannelMaximumAreInTheWorkArea)
{
    struct Size {
        int w, h, padding;
    };
    for (const Size s : {Size{1, 1, 0}, Size{1, 7, 3}, Size{7, 1, 0}, Size{5, 4, 2}, Size{8, 3, 0}, Size{33, 9, 1}}) {
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " padding " << s.padding);
        ClientImage<TypeParam> client(s.w, s.h, s.padding, unsigned(s.w * 31 + s.h));
        SvImage* made = SvNewStatusImage(this->library, s.w, s.h, client.rowBytes(), TypeOf<TypeParam>::value,
                                         client.pixels.data());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->width, s.w);
        EXPECT_EQ(made->height, s.h);
        EXPECT_EQ(made->pixelType, 0);
        // Rows are rounded up to a multiple of 4 bytes: width 5 gives 8, 8 stays 8 and 33 gives
        // 36. The loop below therefore steps by rowBytes, not by width.
        EXPECT_EQ(made->rowBytes, (s.w + 3) / 4 * 4);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made->data) % 4, 0u);
        const auto* bytes = static_cast<const std::uint8_t*>(made->data);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                ASSERT_EQ(bytes[y * made->rowBytes + x], client.opaque(y, x) ? 1 : 0) << y << "," << x;
    }
}

TYPED_TEST(NewStatusImageTyped, UniformAlphaGivesUniformStatus)
{
    using Px = TypeParam;
    using C = typename Px::Channel;
    ClientImage<Px> client(6, 3, 0, 1);
    for (const C alpha : {Px::opaque, C(Px::opaque - 1), C(65535)}) {
        for (auto& p : client.pixels)
            p[3] = alpha;
        SvImage* made = SvNewStatusImage(this->library, 6, 3, client.rowBytes(), TypeOf<Px>::value, client.pixels.data());
        ASSERT_NE(made, nullptr);
        // Deriving the expectation from the comparison covers the last alpha in all layouts: 65535
        // is opaque for 8 and 16 bits, but not for 0..32768.
        const std::uint8_t expected = alpha == Px::opaque ? 1 : 0;
        const blitz::Array<std::uint8_t, 2> view = byteView(*made);
        EXPECT_TRUE(blitz::all(expected == view)) << int(alpha);
    }
}

TEST_F(LibraryFixture, StatusImageBelongsToItsLibrary)
{
    SvImage* made = SvNewStatusImage(library, 5, 2, 0, 0, nullptr);
    ASSERT_NE(made, nullptr);
    // checkImage leads from the public handle to the internal record, and gives null for a record
    // that is not registered, as the copy test below shows.
    SvInImage* image = checkImage(made);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->owner());
    EXPECT_EQ(image->alignment(), 4);
    EXPECT_EQ(image->library(), library);
    EXPECT_EQ(library->images.count(image), 1u);
    EXPECT_EQ(made->rowBytes, 8);
}

// With no alpha to look at, the pixel pointer and row bytes do not matter: null and 0 are accepted
// and the bytes are all 1.
TEST_F(LibraryFixture, TypesWithoutAlphaGiveAllUnassignedWithoutReadingData)
{
    for (const int type : {0, 7, -1}) {
        SCOPED_TRACE(type);
        SvImage* made = SvNewStatusImage(library, 9, 4, 0, type, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(blitz::all(1 == byteView(*made)));
    }
}

TEST_F(LibraryFixture, BadArgumentsGiveNullAndMakeNothing)
{
    // The 16-bit elements guarantee an even address, so data + 1 in the last case is certain to be
    // misaligned.
    std::vector<std::uint16_t> buffer(64 * 8);
    auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
    struct Case {
        const char* what;
        int width, height, rowBytes, type;
        const void* data;
    };
    // The row limits follow from 4 pixels of 4 or 8 bytes, so 16 or 32 bytes is the least
    // accepted. In the overflow case INT32_MAX - 7 is a multiple of 8, which leaves the row length
    // itself, about 2^30 pixels of 8 bytes, as the reason to refuse.
    const Case cases[] = {
        {"zero width", 0, 4, 64, 1, data},
        {"negative height", 4, -1, 64, 1, data},
        {"width whose rounded rows overflow", INT32_MAX, 1, 0, 0, nullptr},
        {"null data for 8 bits", 4, 4, 16, 1, nullptr},
        {"null data for 16 bits", 4, 4, 32, 2, nullptr},
        {"null data for 0..32768", 4, 4, 32, 3, nullptr},
        {"rows shorter than a row of 8-bit pixels", 4, 4, 15, 1, data},
        {"rows shorter than a row of 16-bit pixels", 4, 4, 31, 3, data},
        {"row bytes not whole 8-bit pixels", 4, 4, 18, 1, data},
        {"row bytes not whole 16-bit pixels", 4, 4, 36, 2, data},
        {"negative row bytes", 4, 4, -16, 1, data},
        {"row overflows 32 bits", INT32_MAX / 2, 1, INT32_MAX - 7, 2, data},
        {"16-bit data off its channel alignment", 4, 4, 32, 2, data + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SvNewStatusImage(library, c.width, c.height, c.rowBytes, c.type, c.data), nullptr);
        EXPECT_TRUE(library->images.empty());
        EXPECT_FALSE(library->dead);
    }
    // The same buffer with sound arguments is accepted.
    EXPECT_NE(SvNewStatusImage(library, 4, 4, 32, 2, data), nullptr);
}

TEST_F(LibraryFixture, ImageTooLargeForMemoryGivesNull)
{
#if TESSARO_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer aborts on allocations beyond its limit instead of throwing";
#else
    // INT32_MAX - 3 is already a multiple of 4, so rounding the row does not overflow and the
    // request of about 2^62 bytes gets as far as the allocation. Its failure must leave the
    // library valid.
    EXPECT_EQ(SvNewStatusImage(library, INT32_MAX - 3, INT32_MAX, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(library->images.empty());
    EXPECT_EQ(validateLibrary(library), SvResult::Ok);
#endif
}

TEST_F(LibraryFixture, DeadOrForeignLibraryGivesNull)
{
    EXPECT_EQ(SvNewStatusImage(nullptr, 4, 4, 0, 0, nullptr), nullptr);
    int foreign[4] = {};
    EXPECT_EQ(SvNewStatusImage(reinterpret_cast<SvLibrary*>(foreign), 4, 4, 0, 0, nullptr), nullptr);
    // Only the flag changes here; the library object still exists, and the fixture clears the flag
    // again before closing it.
    library->dead = true;
    EXPECT_EQ(SvNewStatusImage(library, 4, 4, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(library->images.empty());
}

TEST_F(LibraryFixture, EveryFailureGivesNullDestroysTheHalfMadeImageAndKeepsTheLibrary)
{
    struct Case {
        const char* point;
        FaultKind kind;
    };
    // Both fault points are tried with all three kinds, since a cancel or an unknown error must
    // end in null just like running out of memory.
    const Case cases[] = {
        {"SvNewStatusImage", FaultKind::OutOfMemory}, {"SvNewStatusImage", FaultKind::Other},
        {"SvNewStatusImage", FaultKind::Cancel},      {"SvNewStatusImage.fill", FaultKind::OutOfMemory},
        {"SvNewStatusImage.fill", FaultKind::Other},  {"SvNewStatusImage.fill", FaultKind::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point << " kind " << int(c.kind));
        armFault(c.point, c.kind);
        EXPECT_EQ(SvNewStatusImage(library, 6, 6, 0, 0, nullptr), nullptr);
        EXPECT_TRUE(library->images.empty());
        EXPECT_EQ(validateLibrary(library), SvResult::Ok);
    }
    // No disarmFault() comes first, so this success also shows that an armed fault is used up by
    // the call that hits it.
    EXPECT_NE(SvNewStatusImage(library, 6, 6, 0, 0, nullptr), nullptr);
}

TEST_F(LibraryFixture, CopiesDescribeThePixelsButNeverRegisterOrFree)
{
    SvImage* made = SvNewStatusImage(library, 3, 3, 0, 0, nullptr);
    SvInImage* original = checkImage(made);
    ASSERT_NE(original, nullptr);
    {
        // The copy lives on the heap so that its destructor runs at the delete below, while the
        // original is still in use and can be checked afterwards.
        auto* copy = new SvInImage(*original);
        EXPECT_EQ(copy->data, original->data);
        EXPECT_EQ(copy->rowBytes, original->rowBytes);
        EXPECT_FALSE(copy->owner());
        EXPECT_EQ(copy->library(), nullptr);
        EXPECT_EQ(checkImage(copy), nullptr);   // not a handle the client can be given
        EXPECT_EQ(library->images.size(), 1u);
        delete copy;
    }
    // The original is still registered and its bytes are intact (AddressSanitizer would
    // flag a copy that freed them).
    EXPECT_EQ(checkImage(made), original);
    EXPECT_TRUE(blitz::all(1 == byteView(*made)));
}

TEST(ImageRecord, FromByteViewDescribesTheViewsBytes)
{
    blitz::Array<std::uint8_t, 2> plane(6, 10);
    plane = 0;
    blitz::Array<std::uint8_t, 2> sub = plane(blitz::Range(2, 4), blitz::Range(3, 7));
    SvInImage record = SvInImage::fromByteView(sub);
    EXPECT_EQ(record.width, 5);
    EXPECT_EQ(record.height, 3);
    // The record keeps the parent's row distance of 10 bytes, not the view's width of 5; with 5,
    // its second row would start in the middle of the parent's first.
    EXPECT_EQ(record.rowBytes, 10);
    EXPECT_EQ(record.pixelType, 0);
    EXPECT_EQ(record.data, &plane(2, 3));
    EXPECT_FALSE(record.owner());
    EXPECT_EQ(record.library(), nullptr);
    blitz::Array<std::uint8_t, 2> back = byteView(record);
    back(2, 4) = 7;   // base (0, 0): row 2, column 4 of the record is plane(4, 7)
    EXPECT_EQ(plane(4, 7), 7);
}

TEST(ImageRecord, ColourViewsUseWholePixelsOfTheRowBytes)
{
    std::vector<std::uint16_t> buffer(4 * 3 * 5, 0);
    SvImage record{3, 2, 5 * 8, 2, buffer.data()};   // rows of 5 pixels, 3 used
    auto view = colourView<Rgba16>(record);
    EXPECT_EQ(view.extent(0), 2);
    EXPECT_EQ(view.extent(1), 3);
    // The stride counts pixels, not bytes: 40 row bytes / 8 bytes per pixel = 5, although only 3
    // pixels of a row belong to the image.
    EXPECT_EQ(view.stride(0), 5);
    view(1, 2)[3] = 65535;
    // Row 1, column 2 is pixel 5 + 2 = 7, and its alpha is channel 3, so the write must land at
    // element 7 * 4 + 3 = 31.
    EXPECT_EQ(buffer[(5 + 2) * 4 + 3], 65535);
    const Rows<Rgba16::Pixel> rows = rowsOf(view);
    EXPECT_EQ(&rows.row(1)[2], &view(1, 2));
}

} // namespace
} // namespace sorvane
