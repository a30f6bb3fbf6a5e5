// The control-file input: every PNG colour type and depth arrives as 8-bit blue, green, red,
// alpha; damaged and refused files give a reason and leave the buffer alone.
#include "PngFixtures.h"
#include "PngInput.h"

#include "support/QtPrinters.h"
#include "support/RefusedFiles.h"

#include "io/GasPipe.h"
#include "io/MemoryBudget.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

// The members are index, red, green, blue, grey, so this key makes grey 5 transparent; the one
// below does the same for the colour 10, 20, 30.
const png_color_16 kGreyKey{0, 0, 0, 0, 5};
const png_color_16 kColourKey{0, 10, 20, 30, 0};

// One file to write and read back; `what` names it in a failure's trace.
struct Case {
    const char* what;
    PngFile file;
};

// Each file is written, read by readPngAs8Bit and compared with the pixels computed from the same
// samples, so a new case needs only its samples and no list of results.
TEST(PngInputTest, EveryColourTypeAndDepthArrivesAs8BitBgra)
{
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    // Six pixels each, with values picked near the edges. In "grey 16", 128 scales to 0.498 and
    // gives 0, while 129 scales to 0.502 and gives 1; dropping the low byte would give 0 for both.
    // Likewise 65280 must become 254, not 255. The keyed cases hold both matching and
    // near-matching pixels, and "palette 2 with alpha" lists alpha for two of its four colours, so
    // the other two must come out opaque.
    const Case cases[] = {
        {"grey 1", {PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 0, 0, 1}}},
        {"grey 2", {PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3, 2, 1}}},
        {"grey 4", {PNG_COLOR_TYPE_GRAY, 4, {0, 5, 10, 15, 7, 8}}},
        {"grey 8 with a key", {PNG_COLOR_TYPE_GRAY, 8, {0, 5, 128, 255, 5, 6}, {}, {}, &kGreyKey}},
        {"grey 16", {PNG_COLOR_TYPE_GRAY, 16, {0, 128, 129, 32767, 65280, 65535}}},
        {"grey and alpha 8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 255, 255}}},
        {"grey and alpha 16",
         {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0, 65535, 300, 200, 40000, 1, 65535, 0, 127, 128, 9, 99}}},
        {"colour 8 with a key",
         {PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 1, 2, 3, 255, 0, 128, 10, 20, 31, 0, 0, 0, 9, 9, 9},
          {}, {}, &kColourKey}},
        {"colour 16",
         {PNG_COLOR_TYPE_RGB, 16,
          {0, 1, 2, 65535, 65534, 65533, 257, 514, 771, 128, 127, 32768, 1000, 2000, 3000, 60000, 50000, 40000}}},
        {"colour and alpha 8",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8,
          {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0}}},
        {"colour and alpha 16, interlaced",
         {PNG_COLOR_TYPE_RGB_ALPHA, 16,
          {65535, 0, 0, 65535, 0, 65535, 0, 32768, 0, 0, 65535, 0, 100, 200, 300, 400, 5000, 6000,
           7000, 8000, 65535, 65535, 65535, 65535},
          {}, {}, nullptr, true}},
        {"palette 2 with alpha", {PNG_COLOR_TYPE_PALETTE, 2, {0, 1, 2, 3, 2, 1}, palette, {0, 128}}},
        {"palette 8", {PNG_COLOR_TYPE_PALETTE, 8, {3, 2, 1, 0, 0, 3}, palette}},
        {"palette 1", {PNG_COLOR_TYPE_PALETTE, 1, {1, 0, 1, 0, 1, 1}, {{1, 2, 3}, {250, 251, 252}}}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name serves every case: writePngFile opens it with "wb", which empties it
        // first.
        const QString path = folder.path() + "/input.png";
        ASSERT_TRUE(writePngFile(path, c.file));
        RgbaBuffer8 buffer;
        QString error;
        ASSERT_TRUE(readPngAs8Bit(path, buffer, &error)) << error.toStdString();
        // The size needs its own check, because pixelsOf gives a flat list in which 3 x 2 and 2 x
        // 3 look alike.
        EXPECT_EQ(buffer.view().width, c.file.width);
        EXPECT_EQ(buffer.view().height, c.file.height);
        EXPECT_EQ(pixelsOf(buffer), expectedPixels(c.file));
    }
}

// The size fields of the header chunk, with its checksum made right again.
QByteArray withHeaderSize(QByteArray png, quint32 width, quint32 height)
{
    // Stores a number high byte first, as PNG does: 20000 is 0x4e20 and becomes 00 00 4e 20. The
    // header's width lies at offset 16, after the 8-byte signature and the chunk's length and
    // type, and its height at 20.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    const auto* chunk = reinterpret_cast<const Bytef*>(png.constData() + 12);
    // The checksum covers the 4 bytes of the chunk's type and its 13 bytes of data, offsets 12 to
    // 28, so it is computed after both sizes are in place and stored right behind them.
    put(29, quint32(crc32(0, chunk, 17)));
    return png;
}

// Each case spoils one good file in its own way, and the read must fail, name the path in its
// message and leave a buffer that already holds an image as it was.
TEST(PngInputTest, BadFilesGiveTheirReasonAndLeaveTheBufferAlone)
{
    QTemporaryDir folder;
    const QString good = folder.path() + "/good.png";
    ASSERT_TRUE(writePngFile(good, {PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6}}));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    struct Bad {
        const char* what;
        QByteArray contents;   // written to bad.png; empty: no file at all
        const char* reason;
    };
    // A null reason means only the start of the message is checked. Cutting 20 bytes takes the
    // 12-byte end chunk and 8 bytes of the chunk before it. The damaged header gets its new byte
    // after the checksum was set, so the two disagree; the oversized and zero-width headers have a
    // matching checksum, so the size itself must be what is refused.
    const Bad cases[] = {
        {"no file", {}, "cannot open the file"},
        {"not a PNG", "GIF89a and more bytes", "not a PNG file"},
        {"cut short", bytes.left(bytes.size() - 20), nullptr},
        {"a damaged header", withHeaderSize(bytes, 3, 2).replace(20, 1, "\x7f"), nullptr},
        {"more pixels than allowed", withHeaderSize(bytes, 20000, 20000), "refused"},
        {"zero width", withHeaderSize(bytes, 0, 2), nullptr},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.path() + "/bad.png";
        // A case with empty contents writes nothing, so a file left by an earlier case would be
        // read in its place.
        QFile::remove(path);
        if (!c.contents.isEmpty()) {
            // Closed at the end of this block, so the bytes are in the file before it is read.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
        }
        RgbaBuffer8 buffer;
        buffer.allocate(1, 1);
        // The address is kept as well as the width: a reader that allocated anew before it failed
        // would be caught even if the size came out the same.
        const std::uint8_t* before = buffer.view().data;
        QString error;
        EXPECT_FALSE(readPngAs8Bit(path, buffer, &error));
        EXPECT_TRUE(error.startsWith("Could not read PNG image " + path + ": ")) << error.toStdString();
        if (c.reason) {
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        }
        EXPECT_EQ(buffer.view().data, before);
        EXPECT_EQ(buffer.view().width, 1);
    }
}

// A pipe or a device is never opened (its open or its reads would never end), and an image
// the machine cannot hold through the cut-out is refused before its pixels are decoded.
TEST(PngInputTest, SpecialFilesAndImagesTooLargeForMemoryAreRefusedUnread)
{
    // None of the three may be read for pixels: a pipe without a writer, a link to an endless
    // device, and a file whose header claims 16384 x 16384 pixels of 16-bit RGBA.
    QTemporaryDir folder;
    refusedfiles::Fifo pipe(folder.path() + "/pipe.png");
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(QFile::link("/dev/zero", folder.path() + "/zeros.png"));
    const QString huge = folder.path() + "/huge.png";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(refusedfiles::claimedPng(16384, 16384, 16, 6));
    }
    // Fixes the memory figure at 8 GiB for the whole loop, so the message expected below doesn't
    // depend on the machine. Of the 8.0 GB it lets four fifths be used, 6.4, and the 18.0 needed
    // for 2^28 pixels come to about 72 bytes a pixel.
    const ScopedPhysicalMemory memory(std::uint64_t(8) << 30);
    const std::pair<QString, QString> cases[] = {
        {folder.path() + "/pipe.png",
         "cannot open the file: It is not a regular file but a pipe, so it was not opened."},
        {folder.path() + "/zeros.png",
         "cannot open the file: It is not a regular file but a device, so it was not opened."},
        {huge, "image of 16384 x 16384 pixels refused: The image is too large for this computer: cutting out 16384 "
               "x 16384 pixels needs about 18.0 GB of memory, and of its 8.0 GB at most 6.4 GB can be spared."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        RgbaBuffer8 buffer;
        QString error;
        EXPECT_FALSE(readPngAs8Bit(path, buffer, &error));
        // The whole message is compared, so a change to its wording or to the memory estimate
        // shows up here.
        EXPECT_EQ(error, "Could not read PNG image " + path + ": " + reason);
        EXPECT_TRUE(buffer.view().empty());
    }
    EXPECT_FALSE(pipe.rescued()) << "the pipe's open blocked";
}

// The input is read from the folder the control file's check held, under the name it found
// there: a folder of the path renamed and a link to another folder put in its place since
// leads nowhere, and a link swapped in for the name itself is not followed. By its path the
// run would read the other file.
TEST(PngInputTest, TheInputIsReadFromTheFolderTheCheckHeld)
{
    QTemporaryDir job;
    QTemporaryDir elsewhere;
    // Both files have the same size and kind, so only the pixels tell which one was read.
    const PngFile checked{PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6}};
    const PngFile other{PNG_COLOR_TYPE_GRAY, 8, {9, 9, 9, 9, 9, 9}};
    ASSERT_TRUE(QDir(job.path()).mkdir("sub"));
    ASSERT_TRUE(writePngFile(job.path() + "/sub/in.png", checked));
    ASSERT_TRUE(writePngFile(elsewhere.path() + "/in.png", other));
    {
        QFile control(job.path() + "/job.qrlx");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write(R"(<job><i id="imageIn" src="sub/in.png"/><i id="imageOut" src="out.png"/></job>)");
    }
    // GasPipe is used through static calls: what load() takes from the control file serves the
    // reads below until reset(). The swaps must therefore come after it.
    GasPipe::create(job.path() + "/job.qrlx");
    ASSERT_TRUE(GasPipe::load());
    // Only the last part of "sub/in.png"; the folder part is stood for by inputFolder().
    EXPECT_EQ(GasPipe::inputFileName(), "in.png");
    const QString sub = job.path() + "/sub";
    // Opens by folder and name; the full path goes along for the error message, as the comparison
    // at the end shows.
    const auto readChecked = [](RgbaBuffer8& buffer, QString& error) {
        return readPngAs8Bit(GasPipe::inputFolder(), GasPipe::inputFileName(), GasPipe::inputImagePath(), buffer,
                             &error);
    };

    // The folder swapped: the checked file is read where it went.
    ASSERT_TRUE(QDir().rename(sub, job.path() + "/held"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), sub));
    // Proves that the swap took effect: if the path still led to the checked file, the read
    // through the folder would pass without showing anything.
    RgbaBuffer8 byPath;
    ASSERT_TRUE(readPngAs8Bit(GasPipe::inputImagePath(), byPath));
    EXPECT_EQ(pixelsOf(byPath), expectedPixels(other)) << "the path leads elsewhere now";
    RgbaBuffer8 buffer;
    QString error;
    ASSERT_TRUE(readChecked(buffer, error)) << error.toStdString();
    EXPECT_EQ(pixelsOf(buffer), expectedPixels(checked));

    // The name swapped for a link: refused, never followed.
    ASSERT_TRUE(QFile::remove(job.path() + "/held/in.png"));
    // The link's target is a good PNG that was just read through the other path, so a refusal can
    // only come from its being a link.
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/in.png", job.path() + "/held/in.png"));
    // A new buffer, as the earlier one already holds pixels and couldn't be checked for being
    // empty.
    RgbaBuffer8 refused;
    EXPECT_FALSE(readChecked(refused, error));
    // The message names the path from the control file, although the folder has since been renamed
    // to "held".
    EXPECT_EQ(error, "Could not read PNG image " + GasPipe::inputImagePath()
                         + ": cannot open the file: It is not a regular file but a link, so it was not opened.");
    EXPECT_TRUE(refused.view().empty());
    // Ends the shared state, so that a later test in this process doesn't start with this job.
    GasPipe::reset();
}

} // namespace
