// Cut-out files at the image's depth, the names they are saved under, a failed write, the
// flattened export and the trimap.
#include "RawImageFiles.h"
#include "settings/SettingsTestSupport.h"
#include "sourceimage/SourceImageFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include "io/CutoutExport.h"
#include "io/CutoutFileNames.h"
#include "io/CutoutWriter.h"
#include "model/TsSourceImage.h"
#include "model/WorkingCutout.h"

#include <QDir>
#include <QFile>
#include <QRgba64>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

using rawfiles::RawImage;
using sourceimagetest::HostBuffer;

namespace {

// Fills a host buffer (blue, green, red, alpha) with distinct channels below `limit`.
template <class Channel>
void pattern(HostBuffer<Channel>& host, std::uint32_t limit)
{
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 4; ++c)
                host.pixel(x, y)[c] = static_cast<Channel>((x * 131u + y * 977u + c * 40503u) % (limit + 1));
}

std::optional<RawImage> readBack(const QString& path, CutoutFormat format)
{
    return format == CutoutFormat::Tiff ? rawfiles::readTiffFile(path) : rawfiles::readPngFile(path);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file holds exactly `expected(x, y, c)` (file order red, green, blue, alpha) at depth.
template <class Expected>
void expectFile(const QString& path, CutoutFormat format, int width, int height, int depth, Expected expected)
{
    const std::optional<RawImage> file = readBack(path, format);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->width, width);
    ASSERT_EQ(file->height, height);
    ASSERT_EQ(file->depth, depth);
    ASSERT_EQ(file->channels, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(file->at(x, y, c), expected(x, y, c)) << "pixel " << x << ", " << y << " channel " << c;
}

constexpr int kFileChannelToBuffer[4] = {2, 1, 0, 3}; // red, green, blue, alpha in blue-first memory

// Channels drawn from `random` below `limit`, so that no format packs the pixels small.
template <class Channel>
void fillWithNoise(HostBuffer<Channel>& host, std::mt19937& random, unsigned limit)
{
    for (Channel& channel : host.channels)
        channel = static_cast<Channel>(random() % limit);
}

} // namespace

// Every pixel type in both formats, read back with libpng and libtiff: 8 bits for 8-bit
// images, 16 bits for 16-bit ones, a host layer's 0..32768 widened by (v × 65535) >> 15.
TEST(CutoutWriter, EveryPixelTypeInBothFormatsReadsBackEqual)
{
    QTemporaryDir dir;
    settingstest::ScriptedPrompter prompter; // a box would fail the test
    HostBuffer<std::uint8_t> host8(9, 5);
    pattern(host8, 255);
    HostBuffer<std::uint16_t> host16(9, 5);
    pattern(host16, 65535);
    HostBuffer<std::uint16_t> host32768(9, 5);
    pattern(host32768, 32768);
    host32768.pixel(0, 0)[2] = 32768;
    host32768.pixel(0, 0)[1] = 16384;

    QImage rgba64(9, 5, QImage::Format_RGBA64);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const std::uint16_t* p = host16.pixel(x, y);
            reinterpret_cast<QRgba64*>(rgba64.scanLine(y))[x] = QRgba64::fromRgba64(p[2], p[1], p[0], p[3]);
        }
    QImage argb(9, 5, QImage::Format_ARGB32);
    std::memcpy(argb.bits(), host8.channels.data(), host8.channels.size());

    TsSourceImage layer8(host8.view(), "layer8");
    TsSourceImage toolkit8(argb);
    TsSourceImage sixteen(rgba64);
    TsSourceImage layer32768(host32768.view(), "layer16");
    ASSERT_EQ(sixteen.pixelType(), SvPixelType::Rgba16);

    for (CutoutFormat format : {CutoutFormat::Png, CutoutFormat::Tiff}) {
        const char* suffix = format == CutoutFormat::Png ? "png" : "tif";
        SCOPED_TRACE(suffix);
        const auto path = [&](const char* name) { return dir.filePath(QStringLiteral("%1.%2").arg(name, suffix)); };
        ASSERT_TRUE(writeCutout(layer8, path("layer8"), format));
        ASSERT_TRUE(writeCutout(toolkit8, path("toolkit8"), format));
        ASSERT_TRUE(writeCutout(sixteen, path("sixteen"), format));
        ASSERT_TRUE(writeCutout(layer32768, path("layer32768"), format));

        const auto from8 = [&](int x, int y, int c) { return host8.pixel(x, y)[kFileChannelToBuffer[c]]; };
        expectFile(path("layer8"), format, 9, 5, 8, from8);
        expectFile(path("toolkit8"), format, 9, 5, 8, from8);
        expectFile(path("sixteen"), format, 9, 5, 16,
                   [&](int x, int y, int c) { return host16.pixel(x, y)[kFileChannelToBuffer[c]]; });
        expectFile(path("layer32768"), format, 9, 5, 16, [&](int x, int y, int c) {
            return std::uint16_t((std::uint32_t{host32768.pixel(x, y)[kFileChannelToBuffer[c]]} * 65535) >> 15);
        });
        const std::optional<RawImage> widened = readBack(path("layer32768"), format);
        ASSERT_TRUE(widened.has_value());
        EXPECT_EQ(widened->at(0, 0, 0), 65535);
        EXPECT_EQ(widened->at(0, 0, 1), 32767);
    }
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 8) << "no temporary file is left behind";
    EXPECT_EQ(layer32768.pixelType(), SvPixelType::Rgba32768) << "the working image itself is not widened";
}

// The suffix picks the format in any case; the filter only supplies a missing suffix; any
// other suffix becomes ".png" after the warning naming both files.
TEST(CutoutFileNames, SuffixDecidesTheFormat)
{
    const QStringList filters = exportFileFilters().split(QStringLiteral(";;"));
    ASSERT_EQ(filters, (QStringList{"Portable Network Graphics (*.png)", "Tagged Image File Format (*.tif)"}));
    const QString png = filters[0], tif = filters[1];
    struct Case {
        QString chosen;
        QString filter;
        QString fileName;
        CutoutFormat format;
        bool warned;
    };
    const Case cases[] = {
        {"/out/result", tif, "/out/result.tif", CutoutFormat::Tiff, false},
        {"/out/result", png, "/out/result.png", CutoutFormat::Png, false},
        {"/out/result.TIFF", png, "/out/result.TIFF", CutoutFormat::Tiff, false},
        {"/out/result.tif", png, "/out/result.tif", CutoutFormat::Tiff, false},
        {"/out/result.Png", tif, "/out/result.Png", CutoutFormat::Png, false},
        {"/out/result.jpg", tif, "/out/result.png", CutoutFormat::Png, true},
        {"/out/holiday.beach.jpeg", png, "/out/holiday.beach.png", CutoutFormat::Png, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        const CutoutFileChoice choice = chooseCutoutFile(c.chosen, c.filter);
        EXPECT_EQ(choice.fileName, c.fileName);
        EXPECT_EQ(choice.format, c.format);
        EXPECT_EQ(choice.adjusted, c.fileName != c.chosen);
        EXPECT_EQ(!choice.warning.isEmpty(), c.warned);
    }
    EXPECT_EQ(chooseCutoutFile("/out/result.jpg", png).warning,
              "<p>To preserve the transparency of the background, cut-outs can be saved only in PNG or TIF "
              "format.</p><p>The filename: <font color=blue>result.jpg</font> will be replaced by <font "
              "color=blue>result.png</font></p>");
    EXPECT_TRUE(chooseCutoutFile(QString(), png).fileName.isEmpty());
    EXPECT_EQ(filterExtension(tif), ".tif");
}

TEST(CutoutFileNames, DefaultNamesFollowTheImage)
{
    EXPECT_EQ(defaultCutoutFileName("/pics/holiday.beach.jpg"), "/pics/holiday.beachCutout");
    EXPECT_EQ(trimapFileName("/pics/holiday.beach.jpg"), "/pics/holiday.beach_trimap.png");
    EXPECT_EQ(defaultCutoutFileName(QString()), QDir::currentPath() + "/Cutout");
}

// A write that fails, whether the target cannot be replaced or the writer fails halfway,
// shows the message and leaves what was there whole.
TEST(CutoutWriter, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    HostBuffer<std::uint16_t> host(40, 30);
    pattern(host, 32768);
    TsSourceImage layer(host.view(), "layer");
    settingstest::ScriptedPrompter prompter;
    const QString folder = dir.filePath("taken.png");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString old = dir.filePath("old.tif");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    struct Case {
        QString target;
        CutoutFormat format;
        long long faultAfter; // bytes; -1 no fault
        QString reason;
    };
    const QString injected = "injected write fault";
    const Case cases[] = {{folder, CutoutFormat::Png, -1, "Filename refers to a directory"},
                          {old, CutoutFormat::Tiff, 300, injected},
                          {old, CutoutFormat::Png, 300, injected},
                          {old, CutoutFormat::Tiff, 0, injected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString() + " after " + std::to_string(c.faultAfter));
        prompter.messageAnswers.push_back({QMessageBox::Ok, false});
        failFileWritesAfterForTesting(c.faultAfter);
        EXPECT_FALSE(writeCutout(layer, c.target, c.format));
        failFileWritesAfterForTesting(-1);
        ASSERT_FALSE(prompter.messages.empty());
        EXPECT_EQ(prompter.messages.back().title, "Tessaro 3");
        EXPECT_EQ(prompter.messages.back().text, "Could not save cut-out to file\n" + c.target + "\n\n" + c.reason);
        EXPECT_EQ(prompter.messages.back().icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contents(old), QByteArray(5000, 'x'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary files are removed";

    // With the fault gone the same write replaces the old file.
    EXPECT_TRUE(writeCutout(layer, old, CutoutFormat::Tiff));
    EXPECT_TRUE(readBack(old, CutoutFormat::Tiff).has_value());
    EXPECT_EQ(prompter.messages.size(), 4u);

    // An image without pixels answers false at once, without a message.
    TsSourceImage none{QString()};
    EXPECT_FALSE(writeCutout(none, dir.filePath("none.png"), CutoutFormat::Png));
    EXPECT_EQ(prompter.messages.size(), 4u);
}

// A device that fills up while the file is written, near its end as much as halfway: the
// write fails, the box gives the system's reason, and the old file stays whole. (The last
// bytes of a write sit in the file's buffer until it closes; they once failed unseen there.)
TEST(CutoutWriter, ADeviceThatFillsUpFailsTheWriteAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    // Noise, so that no format packs it small.
    std::mt19937 random(5);
    HostBuffer<std::uint8_t> host8(160, 120);
    fillWithNoise(host8, random, 256);
    HostBuffer<std::uint16_t> host16(160, 120);
    fillWithNoise(host16, random, 32769);
    TsSourceImage layer8(host8.view(), "layer8");
    TsSourceImage layer16(host16.view(), "layer16");
    settingstest::ScriptedPrompter prompter;
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QByteArray old(2000, 'o');
    struct Case {
        TsSourceImage* image;
        CutoutFormat format;
    };
    for (const Case& c : {Case{&layer8, CutoutFormat::Tiff}, Case{&layer16, CutoutFormat::Tiff},
                          Case{&layer8, CutoutFormat::Png}, Case{&layer16, CutoutFormat::Png}}) {
        const QString whole = dir.filePath("whole");
        ASSERT_TRUE(writeCutout(*c.image, whole, c.format));
        const qint64 size = QFileInfo(whole).size();
        ASSERT_GT(size, 40000) << "the file spans several buffers";
        for (const qint64 room : {size - 1, size - 3000, size / 2}) {
            SCOPED_TRACE(QStringLiteral("%1 of %2 bytes, depth %3, format %4")
                             .arg(room)
                             .arg(size)
                             .arg(c.image->pixelType())
                             .arg(int(c.format))
                             .toStdString());
            const QString target = dir.filePath("old");
            {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(old);
            }
            prompter.messages.clear();
            prompter.messageAnswers = {{QMessageBox::Ok, false}};
            bool written = true;
            {
                const FileSizeLimit limit(static_cast<rlim_t>(room));
                ASSERT_TRUE(limit.active());
                written = writeCutout(*c.image, target, c.format);
            }
            EXPECT_FALSE(written);
            EXPECT_EQ(contents(target), old);
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0].text, "Could not save cut-out to file\n" + target + "\n\n" + reason);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
        }
    }
}

// The control-file output goes into a held folder: a write that fails there, by a fault or
// at a file-size limit, keeps the old file whole with the system's reason and leaves no
// temporary file; one that succeeds replaces the old file and keeps its permissions.
TEST(CutoutWriter, AWriteIntoAHeldFolderKeepsTheOldFileUntilItSucceeds)
{
    QTemporaryDir dir;
    std::mt19937 random(7);
    HostBuffer<std::uint8_t> host(160, 120);
    fillWithNoise(host, random, 256);
    const QString target = dir.filePath("out.png");
    const QByteArray old(2000, 'o');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    const HeldFolder folder = HeldFolder::open(dir.path());
    ASSERT_TRUE(folder.held()) << std::strerror(folder.error());
    struct Case {
        const char* what;
        long long faultAfter; // -1: none
        rlim_t room;          // 0: no limit
        QString reason;
    };
    const Case cases[] = {
        {"a fault at once", 0, 0, "injected write fault"},
        {"a fault part way", 300, 0, "injected write fault"},
        {"a file-size limit", -1, 20000, QString::fromLocal8Bit(std::strerror(EFBIG))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString reason;
        failFileWritesAfterForTesting(c.faultAfter);
        {
            std::optional<FileSizeLimit> limit;
            if (c.room)
                limit.emplace(c.room);
            EXPECT_FALSE(writeRgbaFile(host.view(), folder, "out.png", CutoutFormat::Png, &reason));
        }
        failFileWritesAfterForTesting(-1);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.png"});
    }
    QString reason;
    ASSERT_TRUE(writeRgbaFile(host.view(), folder, "out.png", CutoutFormat::Png, &reason)) << reason.toStdString();
    expectFile(target, CutoutFormat::Png, 160, 120, 8,
               [&](int x, int y, int c) { return host.pixel(x, y)[kFileChannelToBuffer[c]]; });
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                                                 | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.png"});
}

// A fully transparent image flattens to the checkerboard of 40-pixel squares, white first.
TEST(CutoutExport, TransparentImageFlattensToTheCheckerboard)
{
    QImage clear(130, 90, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QTemporaryDir dir;
    const QString name = dir.filePath("flat.png");
    ASSERT_TRUE(writeFlattenedCutout(clear, name));
    const QImage flat(name);
    ASSERT_EQ(flat.size(), clear.size());
    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 130; ++x)
            ASSERT_EQ(flat.pixel(x, y), ((x / 40 + y / 40) % 2 ? grey : white)) << x << ", " << y;

    QImage opaque(3, 2, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 200, 30, 255));
    EXPECT_EQ(flattenedCutout(opaque).pixel(2, 1), qRgb(10, 200, 30));
    EXPECT_EQ(flattenedCutout(opaque).format(), QImage::Format_RGB32);
}

// The two small exports fit the file's buffer whole, so a device that fills up failed them
// only at the close, unseen: both must fail, say why, and keep the old file.
TEST(CutoutExport, SmallExportsOnADeviceThatFillsUpKeepTheOldFile)
{
    QTemporaryDir dir;
    QImage image(130, 90, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QByteArray old(50, 'o');
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QString flat = dir.filePath("flat.png");
    const QString trimap = dir.filePath("photo_trimap.png");
    for (const QString& target : {flat, trimap}) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    settingstest::ScriptedPrompter prompter;
    prompter.messageAnswers = {{QMessageBox::Ok, false}};
    QString why;
    bool flattened = true, trimapSaved = true;
    {
        const FileSizeLimit limit(100);
        flattened = writeFlattenedCutout(image, flat, &why);
        trimapSaved = saveTrimap(image.convertToFormat(QImage::Format_Grayscale8), dir.filePath("photo.jpg"));
    }
    EXPECT_FALSE(flattened);
    EXPECT_EQ(why, reason);
    EXPECT_FALSE(trimapSaved);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Save trimap to\n" + trimap + "\n\nFailed: " + reason);
    EXPECT_EQ(contents(flat), old);
    EXPECT_EQ(contents(trimap), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}

// The trimap goes beside the image as PNG with its grey values; the box says where and
// whether it worked.
TEST(CutoutExport, TrimapIsWrittenBesideTheImage)
{
    QTemporaryDir dir;
    QImage trimap(5, 3, QImage::Format_Grayscale8);
    const int values[] = {255, 0, 128};
    for (int y = 0; y < 3; ++y)
        std::memset(trimap.scanLine(y), values[y], 5);
    settingstest::ScriptedPrompter prompter;
    prompter.messageAnswers = {{QMessageBox::Ok, false}, {QMessageBox::Ok, false}};

    const QString image = dir.filePath("holiday.beach.jpg");
    ASSERT_TRUE(saveTrimap(trimap, image));
    const QString written = dir.filePath("holiday.beach_trimap.png");
    const std::optional<RawImage> file = rawfiles::readPngFile(written);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->channels, 1);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(file->at(4, y, 0), values[y]);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, "Save Trimap");
    EXPECT_EQ(prompter.messages[0].text, "Save trimap to\n" + written + "\n\nOK");
    EXPECT_EQ(prompter.messages[0].icon, QMessageBox::Information);

    const QString unwritable = dir.filePath("no-such-folder/holiday.jpg");
    EXPECT_FALSE(saveTrimap(trimap, unwritable));
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, "Save trimap to\n" + trimapFileName(unwritable) + "\n\nFailed: "
                                             + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// A save into a folder that does not exist tells the user in its box and writes the file's
// name and the system's reason to the log.
TEST(CutoutExport, FailedSavesLogTheirReason)
{
    QTemporaryDir dir;
    HostBuffer<std::uint8_t> host(6, 4);
    pattern(host, 255);
    TsSourceImage layer(host.view(), "layer");
    QImage trimap(6, 4, QImage::Format_Grayscale8);
    trimap.fill(128);
    const QString missing = dir.filePath("no-such-folder");
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    const struct {
        const char* what;
        QString file;
        std::function<bool()> save;
    } cases[] = {
        {"cut-out", missing + "/cut.png", [&] { return writeCutout(layer, missing + "/cut.png", CutoutFormat::Png); }},
        {"cut-out", missing + "/cut.tif", [&] { return writeCutout(layer, missing + "/cut.tif", CutoutFormat::Tiff); }},
        {"trimap", trimapFileName(missing + "/photo.jpg"), [&] { return saveTrimap(trimap, missing + "/photo.jpg"); }},
    };
    settingstest::ScriptedPrompter prompter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        prompter.messageAnswers = {{QMessageBox::Ok, false}};
        prompter.messages.clear();
        LogCapture log;
        EXPECT_FALSE(c.save());
        EXPECT_EQ(prompter.messages.size(), 1u) << "the box as before";
        const QStringList lines = log.linesWith(c.file);
        ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("Could not save the ") + c.what)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(reason)) << lines[0].toStdString();
    }
}
