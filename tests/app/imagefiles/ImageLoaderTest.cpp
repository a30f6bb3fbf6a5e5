// The file-name source image: which files load at 16 bits, which go through the toolkit,
// and what an unreadable file gives.
#include "RawImageFiles.h"
#include "settings/SettingsTestSupport.h"

#include "support/RefusedFiles.h"

#include "io/MemoryBudget.h"
#include "model/TsSourceImage.h"

#include <QDir>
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
        {"png-named.jpg", Kind::Png, 8, 4, TsSourceImage::ToolkitPixels}, // the contents decide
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

// Every file that cannot be opened gives the box and an image without pixels; the box keeps
// its two lines and says between them why. Special files are never opened (a pipe would
// block the open for ever), and a header claiming a huge image is refused before decoding.
// An empty name gives such an image without a box.
TEST(ImageLoader, EachUnreadableFileSaysWhy)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    refusedfiles::Fifo fifo(dir.filePath("pipe.png"));
    ASSERT_TRUE(fifo.made());
    const QString zeros = dir.filePath("zeros.png");
    ASSERT_TRUE(QFile::link("/dev/zero", zeros));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    // The machine of the report: 24 GB, of which a 16384 x 16384 16-bit image needs more than
    // can be spared; the figures do not hang on the machine running the test.
    const ScopedPhysicalMemory memory(std::uint64_t(24) << 30);

    struct Case {
        QString path;
        QString cause;
    };
    const Case cases[] = {
        {write("text.jpg", "just some text, renamed"),
         "It is not an image, or it is damaged (Unable to read image data)."},
        {write("photo.png", "\x89PNG\r\n\x1a\n but nothing more that a reader could use"),
         "It is not an image, or it is damaged (Unable to read image data)."},
        {write("photo.heic", "....ftypheic and the rest"), "Its format (heic) is not one that can be read."},
        {write("huge.png", refusedfiles::claimedPng(20000, 20000, 8, 6)),
         "The image is too large: 20000 x 20000 pixels, and at most 268435456 pixels can be opened."},
        {write("huge16.png", refusedfiles::claimedPng(16384, 16384, 16, 6)),
         "The image is too large for this computer: cutting out 16384 x 16384 pixels needs about 22.0 GB of "
         "memory, and of its 24.0 GB at most 19.2 GB can be spared."},
        {dir.filePath("pipe.png"), "It is not a regular file but a pipe, so it was not opened."},
        {zeros, "It is not a regular file but a device, so it was not opened."},
        {dir.filePath("folder.jpg"), "It is not a regular file but a folder, so it was not opened."},
        {dir.filePath("missing.tif"), "The file cannot be read: No such file or directory."},
    };
    settingstest::ScriptedPrompter prompter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompter.messageAnswers.push_back({QMessageBox::Ok, false});
        const TsSourceImage image(c.path);
        EXPECT_FALSE(image.valid());
        EXPECT_TRUE(image.displayImage().isNull());
        ASSERT_FALSE(prompter.messages.empty());
        const Prompter::Message& box = prompter.messages.back();
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("Tessaro 3"));
        EXPECT_EQ(box.text.toStdString(),
                  QStringLiteral("Sorry - could not open file %1\n\n%2\n\nIf you have Adobe Photoshop you could try "
                                 "loading the file into it, and applying the Tessaro 3 filter there.")
                      .arg(c.path, c.cause)
                      .toStdString());
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "no wait cursor over the box";
    }
    EXPECT_EQ(prompter.messages.size(), std::size(cases));
    EXPECT_FALSE(fifo.rescued()) << "the pipe's open blocked";

    const TsSourceImage empty{QString()};
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(prompter.messages.size(), std::size(cases));
}

// Camera photos of 40 megapixels and more open through the toolkit's readers, whose own
// default limit (128 MB) would refuse them; what decides is the program's own limit and the
// machine's memory, which a smaller machine does not have.
TEST(ImageLoader, CameraSizedPhotosOpen)
{
    QTemporaryDir dir;
    QImage photo(8000, 5000, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    const QString jpeg = dir.filePath("camera.jpg");
    const QString png = dir.filePath("camera.png");
    ASSERT_TRUE(photo.save(jpeg, "JPEG", 90));
    ASSERT_TRUE(photo.save(png, "PNG", 90));

    settingstest::ScriptedPrompter prompter;
    for (const QString& path : {jpeg, png}) {
        SCOPED_TRACE(path.toStdString());
        const ScopedPhysicalMemory memory(std::uint64_t(24) << 30);
        const TsSourceImage image(path);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.displayImage().size(), QSize(8000, 5000));
        EXPECT_NEAR(qRed(image.displayImage().pixel(4000, 2500)), 200, 2);
    }
    EXPECT_TRUE(prompter.messages.empty());

    // 40 megapixels need about 2.7 GB through the cut-out: not on a 2 GB machine.
    const ScopedPhysicalMemory small(std::uint64_t(2) << 30);
    prompter.messageAnswers.push_back({QMessageBox::Ok, false});
    const TsSourceImage refused(jpeg);
    EXPECT_FALSE(refused.valid());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("The image is too large for this computer: cutting out 8000 x "
                                                   "5000 pixels needs about 2.7 GB of memory, and of its 2.0 GB at "
                                                   "most 1.6 GB can be spared."))
        << prompter.messages[0].text.toStdString();
}
