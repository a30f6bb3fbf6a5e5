// The real-photo checks skip when a photograph is missing; this one fails instead, so a
// machine set up by scripts/setup cannot quietly run them all as skipped.

#include "support/Photos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace standard_photos_test {

using namespace tessaro::testsupport;

TEST(StandardPhotos, AllSizesDecodeAtTheirSizes)
{
    struct Case {
        PhotoSize size;
        int width;
        int height;
    };
    for (const Case c : {Case{PhotoSize::Small, 1060, 708}, Case{PhotoSize::Medium, 2560, 1600},
                         Case{PhotoSize::Large, 4240, 2832}}) {
        const auto photo = loadStandardPhoto(c.size);
        ASSERT_TRUE(photo) << photoSizeName(c.size);
        EXPECT_EQ(photo->width, c.width);
        EXPECT_EQ(photo->height, c.height);
        ASSERT_EQ(photo->rgba.size(), std::size_t(c.width) * c.height * 4);
        // A photograph, not a flat fill: the first row holds more than one colour.
        bool varies = false;
        for (int x = 1; x < photo->width && !varies; ++x)
            varies = photo->rgba[4 * x] != photo->rgba[0] || photo->rgba[4 * x + 1] != photo->rgba[1];
        EXPECT_TRUE(varies) << photoSizeName(c.size);
    }
    for (const auto& name : photoNames())
        EXPECT_FALSE(photoPath(name).empty()) << name;
}

TEST(StandardPhotos, WritePngRefusesBadRowsAndUnwritablePaths)
{
    const std::uint8_t px[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", px, 2, 1, 8));
    EXPECT_FALSE(writePng("x.png", px, 2, 1, 7));
    EXPECT_FALSE(writePng("x.png", nullptr, 2, 1, 8));
    const auto path = (std::filesystem::temp_directory_path() / "tessaro-photo-test.png").string();
    EXPECT_TRUE(writePng(path, px, 2, 1, 8));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    std::remove(path.c_str());
}

} // namespace standard_photos_test
