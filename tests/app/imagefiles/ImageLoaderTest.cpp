// The file-name source image: which files load at 16 bits, which go through the toolkit,
// and what an unreadable file gives.
#include "RawImageFiles.h"
#include "settings/SettingsTestSupport.h"

#include "model/TsSourceImage.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using rawfiles::RawImage;

namespace {

// The loaded 16-bit pixel at (x, y) in file order: red, green, blue, alpha.
std::array<std::uint16_t, 4> rgbaAt(const TsSourceImage& image, int x, int y)
{
    const std::uint16_t* p = image.view16().row(y) + 4 * x;
    return {p[2], p[1], p[0], p[3]};
}

enum class Kind { Png, InterlacedPng, Tiff };

struct LoaderCase {
    const char* name;
    Kind kind;
    int depth;
    int channels;
    int depthMode;  // what the loader gives
};

bool writeFile(const QString& path, const LoaderCase& c, const RawImage& raw)
{
    return c.kind == Kind::Tiff ? rawfiles::writeTiffFile(path, raw)
                                : rawfiles::writePngFile(path, raw, c.kind == Kind::InterlacedPng);
}

} // namespace

// 16-bit RGB and RGBA PNG and 16-bit RGB TIFF keep every sample exactly (RGB files get
// alpha 65535); every other layout is the toolkit's, at 8 bits, alpha kept.
TEST(ImageLoader, LayoutsTakeTheirReader)
{
    const LoaderCase cases[] = {
        {"rgba16.png", Kind::Png, 16, 4, TsSourceImage::Buffer16Pixels},
        {"rgba16-interlaced.png", Kind::InterlacedPng, 16, 4, TsSourceImage::Buffer16Pixels},
        {"rgb16.png", Kind::Png, 16, 3, TsSourceImage::Buffer16Pixels},
        {"rgb16.tif", Kind::Tiff, 16, 3, TsSourceImage::Buffer16Pixels},
        {"rgba8.png", Kind::Png, 8, 4, TsSourceImage::ToolkitPixels},
        {"grey16.png", Kind::Png, 16, 1, TsSourceImage::ToolkitPixels},
        {"rgba16.tif", Kind::Tiff, 16, 4, TsSourceImage::ToolkitPixels},
        {"rgb8.tif", Kind::Tiff, 8, 3, TsSourceImage::ToolkitPixels},
    };
    QTemporaryDir dir;
    settingstest::ScriptedPrompter prompter; // any box fails the test
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const RawImage raw = rawfiles::patterned(13, 7, c.depth, c.channels);
        ASSERT_TRUE(writeFile(path, c, raw));

        const TsSourceImage image(path);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.fileName(), path);
        EXPECT_EQ(image.depthMode(), c.depthMode);
        EXPECT_EQ(image.displayImage().size(), QSize(13, 7));
        EXPECT_EQ(image.displayImage().format(), QImage::Format_ARGB32);
        if (c.depthMode == TsSourceImage::Buffer16Pixels) {
            EXPECT_EQ(image.pixelType(), SvPixelType::Rgba16);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 13; ++x) {
                    const std::array<std::uint16_t, 4> expected{raw.at(x, y, 0), raw.at(x, y, 1), raw.at(x, y, 2),
                                                                c.channels == 4 ? raw.at(x, y, 3) : std::uint16_t(65535)};
                    ASSERT_EQ(rgbaAt(image, x, y), expected) << "pixel " << x << ", " << y;
                }
        } else {
            EXPECT_EQ(image.pixelType(), SvPixelType::Rgba8);
            // The toolkit's 8 bits of each sample (it rounds 16-bit samples; within 1),
            // alpha kept where the file has it.
            const QRgb p = image.displayImage().pixel(5, 3);
            const int got[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            for (int ch = 0; ch < 4; ++ch) {
                const int fileChannel = c.channels == 1 ? 0 : ch;
                const bool opaque = ch == 3 && c.channels != 4;
                const double want = opaque ? 255 : raw.at(5, 3, fileChannel) / (c.depth == 16 ? 257.0 : 1.0);
                EXPECT_NEAR(got[ch], want, 1.0) << "channel " << ch;
            }
        }
    }
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is given back";
}

// A file no reader takes gives the box and an image without pixels; an empty name gives
// such an image without a box.
TEST(ImageLoader, UnreadableFileGivesTheBoxAndAnInvalidImage)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath("photo.png");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n but nothing more that a reader could use");
    file.close();

    settingstest::ScriptedPrompter prompter;
    for (const QString& name : {garbage, dir.filePath("missing.tif")}) {
        SCOPED_TRACE(name.toStdString());
        prompter.messageAnswers.push_back({QMessageBox::Ok, false});
        const TsSourceImage image(name);
        EXPECT_FALSE(image.valid());
        EXPECT_TRUE(image.displayImage().isNull());
        ASSERT_FALSE(prompter.messages.empty());
        const Prompter::Message& box = prompter.messages.back();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Tessaro 3"));
        EXPECT_EQ(box.text, QStringLiteral("Sorry - could not open file %1\n\nIf you have Adobe Photoshop you could "
                                           "try loading the file into it, and applying the Tessaro 3 filter there.")
                                .arg(name));
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no wait cursor over the box";
    }
    EXPECT_EQ(prompter.messages.size(), 2u);

    const TsSourceImage empty{QString()};
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(prompter.messages.size(), 2u);
}
