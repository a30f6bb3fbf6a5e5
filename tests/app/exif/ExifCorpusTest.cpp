// The Exif reader over the fuzzing corpus and over every one-byte change and every cut of
// a header that uses each kind of link. What matters is what does not happen: no read
// outside the data (the sanitizer build reports it), no answer outside 0..8.
#include "ExifFixture.h"

#include "io/ExifReader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace exif_corpus_test {

using namespace exiftest;

namespace {

// A JPEG's sections up to the start of scan: JFIF, then an Exif block whose first
// directory holds a text at an offset, the orientation and the Exif sub-directory link and
// links to a second directory; the sub-directory holds a rational and the interoperability
// link.
Bytes richHeader(bool motorola)
{
    Writer w = blockHeader(motorola);
    const std::uint32_t ifd0 = 8, ifd0Size = 2 + 12 * 3 + 4;
    const std::uint32_t text = ifd0 + ifd0Size, sub = text + 8, subSize = 2 + 12 * 2 + 4;
    const std::uint32_t rational = sub + subSize, interop = rational + 8, interopSize = 2 + 12 + 4;
    const std::uint32_t ifd1 = interop + interopSize;
    directory(w, {{0x010F, Ascii, 8, text}, orientationEntry(6), {0x8769, Long, 1, sub}}, ifd1);
    for (char c : std::string("Camera\0\0", 8))
        w.bytes.push_back(std::uint8_t(c));
    directory(w, {{0x829A, Rational, 1, rational}, {0xA005, Long, 1, interop}});
    w.u32(1);
    w.u32(250);
    directory(w, {{0x0001, Ascii, 4, 0x52393800}});
    directory(w, {{0x0103, Short, 1, 6}});
    Bytes file{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes section = app1(w.bytes);
    file.insert(file.end(), section.begin(), section.end());
    const Bytes scan{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    file.insert(file.end(), scan.begin(), scan.end());
    return file;
}

// Reads a copy exactly as long as the data, so the sanitizer sees any read past its end.
int orientationOf(const Bytes& bytes)
{
    const Bytes exact(bytes);
    exif::MemorySource source(exact.data(), exact.size());
    return exif::readJpegOrientation(source);
}

class ExifCorpus : public ::testing::Test {
protected:
    void SetUp() override { exif::setDiagnostics(nullptr); }
    void TearDown() override { exif::setDiagnostics(stderr); }
};

TEST_F(ExifCorpus, EveryChangeOfARichHeaderIsReadSafely)
{
    for (bool motorola : {false, true}) {
        SCOPED_TRACE(motorola ? "MM" : "II");
        const Bytes header = richHeader(motorola);
        ASSERT_EQ(orientationOf(header), 6) << "the unchanged header is read whole";
        int turned = 0;
        for (std::size_t i = 0; i < header.size(); ++i) {
            Bytes changed = header;
            for (int v = 0; v < 256; ++v) {
                changed[i] = std::uint8_t(v);
                const int o = orientationOf(changed);
                ASSERT_GE(o, 0) << "byte " << i << " = " << v;
                ASSERT_LE(o, 8) << "byte " << i << " = " << v;
                turned += o != 0;
            }
            const int cut = orientationOf(Bytes(header.begin(), header.begin() + std::ptrdiff_t(i)));
            EXPECT_EQ(cut, 0) << "a header cut at " << i << " never reaches the start of scan";
        }
        EXPECT_GT(turned, 0);
    }
}

TEST_F(ExifCorpus, KeptCasesAreReadSafely)
{
    const QDir corpus(QStringLiteral(TESSARO_EXIF_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << "the corpus is kept in " << corpus.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const Bytes bytes(data.begin(), data.end());
        const int o = orientationOf(bytes);
        EXPECT_TRUE(o >= 0 && o <= 8);
        // The same bytes as an APP1 section's Exif block, as the fuzz target reads them.
        if (bytes.size() <= 0xFFFF - 8) {
            const Bytes section = app1(bytes);
            const Bytes exact(section.begin() + 2, section.end());
            const int b = exif::readExifBlock(exact.data(), exact.size());
            EXPECT_TRUE(b >= 0 && b <= 8);
        }
    }
}

} // namespace

} // namespace exif_corpus_test
