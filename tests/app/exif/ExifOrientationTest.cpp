// JPEG files open upright by their Exif orientation; damaged Exif data leaves them as
// stored, and no image is turned twice.
#include "ExifFixture.h"
#include "settings/SettingsTestSupport.h"

#include "io/ExifReader.h"
#include "io/JpegTurnReader.h"
#include "model/TsSourceImage.h"

#include <support/Photos.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace exif_orientation_test {

using namespace exiftest;

namespace {

class ExifFiles : public ::testing::Test {
protected:
    void SetUp() override { exif::setDiagnostics(nullptr); }
    void TearDown() override { exif::setDiagnostics(stderr); }

    QString write(const Bytes& bytes, const QString& name = QStringLiteral("photo.jpg"))
    {
        const QString path = writeFile(QDir(dir_.path()), bytes, name);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    QTemporaryDir dir_;
    settingstest::ScriptedPrompter prompter_; // a box would fail the test
};

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24
           && std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The colours at the corners (two pixels in), top-left, top-right, bottom-left,
// bottom-right, as indices into kStoredCorners; -1 for a colour that is none of them.
std::array<int, 4> corners(const QImage& image)
{
    const int r = image.width() - 3, b = image.height() - 3;
    const QPoint at[4] = {{2, 2}, {r, 2}, {2, b}, {r, b}};
    std::array<int, 4> found{-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            if (near(image.pixel(at[i]), kStoredCorners[c]))
                found[i] = c;
    return found;
}

constexpr std::array<int, 4> kUpright{0, 1, 2, 3};

// Orientations 1-8 in both byte orders: the same pixels as the toolkit's own turn, and
// the stored corners where the Exif meaning puts them (5 the transpose, 7 the transverse).
TEST_F(ExifFiles, EveryOrientationMatchesTheToolkitsTurn)
{
    const std::array<int, 4> expected[9] = {kUpright,     kUpright,     {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1},
                                            {0, 2, 1, 3}, {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}};
    const Bytes jpeg = fourBlockJpeg();
    for (bool motorola : {false, true})
        for (int o = 1; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << (motorola ? "MM" : "II") << " orientation " << o);
            const QString path = write(splice(jpeg, app1(simpleBlock(motorola, {orientationEntry(o)}))));
            const TsSourceImage image(path);
            ASSERT_TRUE(image.valid());
            const QImage& shown = image.displayImage();
            EXPECT_EQ(shown.size(), o >= 5 ? QSize(32, 64) : QSize(64, 32));
            EXPECT_EQ(corners(shown), expected[o]);
            EXPECT_EQ(shown, readAsToolkit(path, true)) << "the toolkit's own turn is the oracle";
        }
}

// A quarter turn swaps the axes and with them the densities: a file of 300 by 150 dots per
// inch, turned by its Exif orientation, reads at 150 by 300; as stored, at the toolkit's.
TEST_F(ExifFiles, AQuarterTurnSwapsTheDensities)
{
    QImage pixels(64, 32, QImage::Format_RGB32);
    pixels.fill(qRgb(90, 140, 200));
    pixels.setDotsPerMeterX(11811);
    pixels.setDotsPerMeterY(5906);
    for (int orientation : {6, 8}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const QString path = write(splice(encodedJpeg(pixels), app1(simpleBlock(false, {orientationEntry(orientation)}))));
        const QImage stored = readAsToolkit(path, false);
        ASSERT_NE(stored.dotsPerMeterX(), stored.dotsPerMeterY());
        QFile opened(path);
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        const QImage unturned = readJpegFile(opened.handle()).image;
        EXPECT_EQ(unturned.dotsPerMeterX(), stored.dotsPerMeterX());
        EXPECT_EQ(unturned.dotsPerMeterY(), stored.dotsPerMeterY());
        QuarterTurn turn;
        ASSERT_TRUE(quarterTurnOfOrientation(orientation, &turn));
        const QImage turned = readTurnedJpeg(opened.handle(), turn).image;
        ASSERT_EQ(turned.size(), QSize(32, 64));
        EXPECT_EQ(turned.dotsPerMeterX(), stored.dotsPerMeterY());
        EXPECT_EQ(turned.dotsPerMeterY(), stored.dotsPerMeterX());
    }
}

// Cases that the orientation tag is found in, or that must leave the image as stored.
TEST_F(ExifFiles, WhereTheTagIsFoundAndWhatLeavesTheImageAsStored)
{
    const Bytes jpeg = fourBlockJpeg();
    const auto at2 = [&](const Bytes& section) { return splice(jpeg, section); };
    const Bytes six = app1(simpleBlock(false, {orientationEntry(6)}));

    Writer subDirectory = blockHeader(true);
    directory(subDirectory, {{0x010F, Ascii, 4, 0x41424300}, {0x8769, Long, 1, afterFirstDirectory(2)}});
    directory(subDirectory, {orientationEntry(6)});

    Writer selfLinking = blockHeader(false);
    directory(selfLinking, {orientationEntry(6)}, 8);

    Writer oversizedSubDirectory = blockHeader(false);
    directory(oversizedSubDirectory, {orientationEntry(6), {0x8769, Long, 1, afterFirstDirectory(2)}});
    directory(oversizedSubDirectory, {}, 0, 0x0FFF);

    Bytes padded6 = six, padded7 = six;
    padded6.insert(padded6.begin(), 5, 0xFF);
    padded7.insert(padded7.begin(), 6, 0xFF);

    // The block cut inside its second entry: the rest stays in the file as stray bytes
    // before the next marker, which the decoder skips.
    const Bytes twoEntries = simpleBlock(false, {{0x010F, Ascii, 4, 0x41424300}, orientationEntry(6)});
    const Bytes truncated = app1(twoEntries, 2 + 6 + 8 + 2 + 12 + 5);

    struct Case {
        const char* name;
        Bytes file;
        bool turned;
    };
    const Case cases[] = {
        {"orientation 6", at2(six), true},
        {"JFIF before the APP1", splice(jpeg, six, afterJfif(jpeg)), true},
        {"tag only in the Exif sub-directory", at2(app1(subDirectory.bytes)), true},
        {"of two tags the first wins", at2(app1(simpleBlock(true, {orientationEntry(6), orientationEntry(1)}))), true},
        {"6 padding bytes", at2(padded6), true},
        {"7 padding bytes", at2(padded7), false},
        {"orientation 9", at2(app1(simpleBlock(false, {orientationEntry(9)}))), false},
        {"no Exif", jpeg, false},
        {"truncated section", at2(truncated), false},
        {"APP1 shorter than its header", at2(app1({'I', 'I', 42}, 2 + 6 + 3)), false},
        {"bad Exif header", at2(app1(simpleBlock(false, {orientationEntry(6)}), -1, "Exif\0\1")), false},
        {"bad byte order", at2(app1([] { Bytes b = simpleBlock(false, {orientationEntry(6)}); b[1] = 'X'; return b; }())), false},
        {"not 42", at2(app1([] { Bytes b = simpleBlock(false, {orientationEntry(6)}); b[2] = 43; return b; }())), false},
        {"first directory far outside", at2(app1([] {
             Writer w = blockHeader(false, 0xFFFFFFF0);
             directory(w, {orientationEntry(6)});
             return w.bytes;
         }())), false},
        {"more entries than the block holds", at2(app1([] {
             Writer w = blockHeader(true);
             directory(w, {orientationEntry(6)}, 0, 0x0FFF);
             return w.bytes;
         }())), false},
        // Damage past the header skips only the entry, link or directory it is in.
        {"value beyond the block before the tag", at2(app1(simpleBlock(false, {{0x010F, Ascii, 20, 0xFFFFFFF0}, orientationEntry(6)}))), true},
        {"65536 doubles after the tag", at2(app1(simpleBlock(true, {orientationEntry(6), {0x9000, Double, 65536, 8}}))), true},
        {"sub-directory outside after the tag", at2(app1(simpleBlock(false, {orientationEntry(6), {0x8769, Long, 1, 0xFFFFFF00}}))), true},
        {"sub-directory too small after the tag", at2(app1(oversizedSubDirectory.bytes)), true},
        {"next directory far outside", at2(app1(simpleBlock(false, {orientationEntry(6)}, 0x7FFFFFFF))), true},
        {"next directory just past the end", at2(app1(simpleBlock(false, {orientationEntry(6)}, afterFirstDirectory(1) + 4))), true},
        {"self-linking directory", at2(app1(selfLinking.bytes)), true},
        {"orientation without components ending the block", at2(app1([] {
             Bytes b = simpleBlock(false, {{0x0112, Double, 0, 0}});
             b.resize(b.size() - 4); // no link: the entry's last byte is the block's last
             return b;
         }())), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file);
        const TsSourceImage image(path);
        ASSERT_TRUE(image.valid()) << "the toolkit decodes every case";
        const QImage& shown = image.displayImage();
        if (c.turned) {
            EXPECT_EQ(shown.size(), QSize(32, 64));
            EXPECT_EQ(corners(shown), (std::array<int, 4>{2, 0, 3, 1}));
        } else {
            EXPECT_EQ(shown, readAsToolkit(path, false)) << "as stored";
            EXPECT_EQ(corners(shown), kUpright);
        }
    }
}

// A photograph saved with orientation 6 opens portrait, exactly as the toolkit turns it.
TEST_F(ExifFiles, RealPhotoWithOrientationSixOpensPortrait)
{
    const auto photo = tessaro::testsupport::loadStandardPhoto(tessaro::testsupport::PhotoSize::Small);
    TESSARO_REQUIRE_PHOTO(photo);
    const QImage landscape(photo->data(), photo->width, photo->height, photo->rowBytes(), QImage::Format_RGBA8888);
    const Bytes jpeg = encodedJpeg(landscape, 75);
    ASSERT_FALSE(jpeg.empty());
    const QString path = write(splice(jpeg, app1(simpleBlock(true, {orientationEntry(6)}))));

    const TsSourceImage image(path);
    ASSERT_TRUE(image.valid());
    EXPECT_EQ(image.displayImage().size(), QSize(photo->height, photo->width));
    EXPECT_EQ(image.displayImage(), readAsToolkit(path, true));
}

// JPEG files of every kind the toolkit reads, in every orientation (and none), open with
// exactly the toolkit's pixels turned by its own transformation: a scan cut short or damaged
// (the toolkit decodes what it can), a grey JPEG (grey in every channel), a progressive one
// and a CMYK one (the toolkit's inversion). Those libjpeg reads without a complaint, and the
// one cut short (the part read, with a box), are decoded directly, as stored; the rest go
// through the toolkit. The image is large enough for its pages to be mapped while it
// decodes.
TEST_F(ExifFiles, JpegFilesOfEveryKindMatchTheToolkit)
{
    const auto encoded = [](const QImage& image, bool progressive) { return encodedJpeg(image, 90, progressive); };
    QImage colours(1100, 1000, QImage::Format_RGB32);
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgb(x, y * 2, (x * y) % 256));
    const Bytes whole = encoded(colours, false);
    Bytes cut = whole;
    cut.resize(cut.size() * 2 / 3);
    Bytes damaged = whole; // scan bytes changed here and there: the decoder warns, or not
    for (std::size_t at = damaged.size() / 3; at + 2 < damaged.size(); at += damaged.size() / 7)
        damaged[at] ^= 0x5A;

    const struct {
        const char* name;
        Bytes file;
        bool direct; // libjpeg takes it as it is
        bool partly; // only part of it is read
    } cases[] = {
        {"cut short", cut, true, true},
        {"grey", encoded(colours.convertToFormat(QImage::Format_Grayscale8), false), true, false},
        {"progressive", encoded(colours, true), true, false},
        {"damaged scan", damaged, false, false},
        {"whole", whole, true, false},
        {"cmyk", cmykJpeg(colours), false, false},
    };
    for (const auto& c : cases) {
        for (int orientation = 0; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            const Bytes file =
                orientation ? splice(c.file, app1(simpleBlock(false, {orientationEntry(orientation)}))) : c.file;
            const QString path = write(file);
            prompter_.messages.clear();
            if (c.partly)
                prompter_.messageAnswers = {{QMessageBox::Ok, false}};
            const TsSourceImage image(path);
            ASSERT_TRUE(image.valid());
            EXPECT_EQ(prompter_.messages.size(), c.partly ? 1u : 0u);
            EXPECT_EQ(image.displayImage().size(), orientation >= 5 ? QSize(1000, 1100) : QSize(1100, 1000));
            EXPECT_TRUE(image.displayImage() == readAsToolkit(path, true));
            if (orientation == 0) {
                QFile opened(path);
                ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
                const JpegDecode direct = readJpegFile(opened.handle());
                EXPECT_EQ(direct.image.isNull(), !c.direct);
                EXPECT_EQ(direct.partlyRead, c.partly);
                EXPECT_FALSE(direct.problem);
                if (c.direct) {
                    EXPECT_TRUE(direct.image == readAsToolkit(path, false));
                }
            }
        }
    }
}

// A turned JPEG whose frame claims a size no reader takes: refused before any memory is
// taken for it, with the box, like any file that cannot be opened.
TEST_F(ExifFiles, TurnedJpegClaimingAHugeSizeIsRefused)
{
    const Bytes turned = splice(fourBlockJpeg(), app1(simpleBlock(false, {orientationEntry(6)})));
    const Bytes file = claimingFrame(turned, 60000, 60000);
    ASSERT_NE(file, turned) << "no baseline frame header";
    prompter_.messageAnswers = {{QMessageBox::Ok, false}};
    const TsSourceImage image(write(file));
    EXPECT_FALSE(image.valid());
    EXPECT_EQ(prompter_.messages.size(), 1u);
}

} // namespace

} // namespace exif_orientation_test
