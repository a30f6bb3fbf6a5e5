// The project variant layout: values survive a write and a read, the bytes are Qt 4's, and
// damaged data is refused without harm.

#include "project/Qt4Bytes.h"

#include "io/VariantStream.h"

#include <QBitmap>
#include <QBuffer>
#include <QColor>
#include <QPainterPath>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The bytes come back even when the writer fails, so a caller that passes no ok sees a failed
// write only as wrong bytes.
QByteArray written(const QVariant& value, bool* ok = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    variantstream::prepareStream(out);
    const bool done = variantstream::writeVariant(out, value);
    // The answer goes out by pointer because most callers need just the bytes.
    if (ok)
        *ok = done;
    return bytes;
}

// The stream lives only inside this call, so its status is copied out before it goes; a caller
// that passes no status learns only whether the read succeeded.
bool readBack(const QByteArray& bytes, QVariant* value, QDataStream::Status* status = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    variantstream::prepareStream(in);
    const bool ok = variantstream::readVariant(in, value);
    if (status)
        *status = in.status();
    return ok;
}

QImage smallImage()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    // Column 0 is fully transparent but still has green and blue values, so the round trip also
    // checks colour hidden under alpha 0. The other columns have alpha 255, 245 and 235 in rows 0,
    // 1 and 2; pixel (4, 2), for example, is red 160, green 160, blue 7, alpha 235.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgba(40 * x, 80 * y, 7, x == 0 ? 0 : 255 - 10 * y));
    return image;
}

QPainterPath curvedPath()
{
    // Seven elements in all: a move, a line, a cubic stored as three elements, then a second move
    // and line. The second subpath starts at element 5, and the winding rule differs from the
    // default odd-even, so losing either would show in the comparison.
    QPainterPath path(QPointF(1.5, 2));
    path.lineTo(10, 2);
    path.cubicTo(QPointF(12, 4), QPointF(14, 8), QPointF(9, 9));
    path.moveTo(20, 20);
    path.lineTo(25, 21);
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Gives lower-case pairs with one space between them and none at the end; the expected strings in
// the tests must be typed the same way.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

TEST(VariantStream, EveryCarriedTypeSurvivesAWriteAndARead)
{
    const QVariantMap nested{{"list", QVariantList{1, QString("two"), QVariantMap{{"deep", 3.25}}}}, {"empty", QVariantMap()}};
    // Besides ordinary values the table holds the empty form of several types, which must come
    // back as that type and not as an invalid variant. The byte array is given its length of 4
    // because it contains a NUL that would otherwise end it after one byte.
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"int", -7},
        {"double", 0.1},
        {"string", QString::fromUtf8("Ünïcode ✓")},
        {"empty string", QString("")},
        {"bytes", QByteArray("a\0b\xff", 4)},
        {"rect", QRectF(1.5, -2, 30.25, 0)},
        {"point", QPointF(-0.5, 1e9)},
        {"rgb colour", QColor(10, 20, 30, 40)},
        {"hsv colour", QColor::fromHsv(200, 100, 50)},
        {"invalid colour", QColor()},
        {"image", smallImage()},
        {"null image", QImage()},
        {"polygon", QVariant::fromValue(QPolygonF({QPointF(1, 2), QPointF(3.5, -4), QPointF(0, 0)}))},
        {"path", QVariant::fromValue(curvedPath())},
        {"empty path", QVariant::fromValue(QPainterPath())},
        {"nested", nested},
        {"invalid", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const QByteArray bytes = written(c.value, &ok);
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace names
        // the one that stopped it.
        ASSERT_TRUE(ok);
        QVariant back;
        ASSERT_TRUE(readBack(bytes, &back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(VariantStream, FloatsGoAsDoublesAndBitmapsComeBackAsMonoImages)
{
    QVariant back;
    ASSERT_TRUE(readBack(written(0.75f), &back));
    EXPECT_EQ(back.typeId(), QMetaType::Double);
    EXPECT_EQ(back.toDouble(), 0.75);

    // Nine pixels need a second byte in each row, and the pixel at x = 8 falls in it, so a reader
    // that mishandles row width or padding is caught.
    QImage bits(9, 4, QImage::Format_Mono);
    // A new QImage has uninitialised pixels, so it is cleared before the two bits are set.
    bits.fill(0);
    bits.setPixel(2, 1, 1);
    bits.setPixel(8, 3, 1);
    // The expected picture goes through QBitmap too and is compared as ARGB32, so the test depends
    // on the colours seen and not on which palette index stands for black.
    const QImage expected = QBitmap::fromImage(bits).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(readBack(written(QVariant::fromValue(QBitmap::fromImage(bits))), &back));
    ASSERT_EQ(back.typeId(), QMetaType::QImage);
    const QImage image = back.value<QImage>();
    EXPECT_EQ(image.format(), QImage::Format_Mono);
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), expected);
}

TEST(VariantStream, BytesAreTheQt4Layout)
{
    // Each string is the type id in four bytes, the null flag in one, then the value. The int 258
    // is 0x102, so its value reads 00 00 01 02. Colour channels are 16 bits wide, alpha first, and
    // an 8-bit channel is doubled: alpha 4 becomes 04 04. A user type's name length counts its
    // NUL, so QPolygonF has length 0a.
    const struct {
        const char* name;
        QVariant value;
        const char* bytes;
    } cases[] = {
        {"bool", true, "00 00 00 01 00 01"},
        {"int", 258, "00 00 00 02 00 00 00 01 02"},
        {"double", 1.0, "00 00 00 06 00 3f f0 00 00 00 00 00 00"},
        {"string", QString("A"), "00 00 00 0a 00 00 00 00 02 00 41"},
        {"bytes", QByteArray("z"), "00 00 00 0c 00 00 00 00 01 7a"},
        {"point", QPointF(1, 0), "00 00 00 1a 00 3f f0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"colour", QColor(1, 2, 3, 4), "00 00 00 43 00 01 04 04 01 01 02 02 03 03 00 00"},
        {"null image", QImage(), "00 00 00 46 00 00 00 00 00"},
        {"polygon", QVariant::fromValue(QPolygonF({QPointF(0, 1)})),
         "00 00 00 7f 00 00 00 00 0a 51 50 6f 6c 79 67 6f 6e 46 00 00 00 00 01 "
         "00 00 00 00 00 00 00 00 3f f0 00 00 00 00 00 00"},
        {"empty path", QVariant::fromValue(QPainterPath()),
         "00 00 00 7f 00 00 00 00 0d 51 50 61 69 6e 74 65 72 50 61 74 68 00 00 00 00 00"},
        // Qt 4 wrote a map from its last key to its first.
        {"map", QVariantMap{{"a", 1}, {"b", true}},
         "00 00 00 08 00 00 00 00 02 00 00 00 02 00 62 00 00 00 01 00 01 00 00 00 02 00 61 00 00 00 02 00 00 00 00 01"},
        {"list", QVariantList{false}, "00 00 00 09 00 00 00 00 01 00 00 00 01 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing hex text instead of raw arrays makes a failure print both byte sequences in
        // readable form.
        EXPECT_EQ(hex(written(c.value)), QString::fromLatin1(c.bytes));
    }
}

TEST(VariantStream, PainterPathBytesCarryElementsSubpathStartAndFillRule)
{
    // Two subpaths put the last MoveTo at element 2, so a writer that stored 0 or the last element
    // as the start would fail.
    QPainterPath path(QPointF(0, 0));
    path.lineTo(1, 0);
    path.moveTo(2, 2);
    path.lineTo(3, 2);
    const QByteArray bytes = written(QVariant::fromValue(path));
    // id, flag, name (4 + 13), count, 4 elements of 20 bytes, start, fill rule.
    ASSERT_EQ(bytes.size(), 5 + 17 + 4 + 80 + 8);
    // The count follows the 5 bytes of id and flag and the 17 of the name, hence offset 22.
    EXPECT_EQ(hex(bytes.mid(22, 4)), "00 00 00 04");
    EXPECT_EQ(hex(bytes.right(8)), "00 00 00 02 00 00 00 00") << "the last MoveTo is element 2; odd-even fill";
}

TEST(VariantStream, TypesTheFormatDoesNotCarryFailTheWrite)
{
    // The third value is a list, which the format does carry, around a QSize, which it does not: a
    // failure inside a container has to reach the outer call.
    for (const QVariant& value : {QVariant(QSize(1, 2)), QVariant(qlonglong(5)), QVariant(QVariantList{QSize()})}) {
        SCOPED_TRACE(value.typeName());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        variantstream::prepareStream(out);
        EXPECT_FALSE(variantstream::writeVariant(out, value));
        // The stream must be marked as failed as well, so that code which checks only the stream
        // after several writes still notices.
        EXPECT_EQ(out.status(), QDataStream::WriteFailed);
    }
}

// A list nested n deep around an int.
QByteArray nestedLists(int n)
{
    Qt4Bytes b;
    // Every list announces exactly one entry and the int closes the innermost, so the data is
    // complete for any n and only the depth can be a reason to refuse it. For n = 2 the bytes are
    // list(1), list(1), integer(1).
    for (int i = 0; i < n; ++i)
        b.list(1);
    b.integer(1);
    return b.data;
}

TEST(VariantStream, DamagedDataIsRefused)
{
    // The real signature lets the two PNG chunk cases get past the signature check and fail on the
    // chunks themselves.
    const QByteArray pngSignature = QByteArray::fromHex("89504e470d0a1a0a");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case damages one thing in otherwise plausible bytes. The huge counts and lengths come
    // with little or no data behind them, so a reader has to compare them with what is left before
    // it reserves memory. The cut cubic has a MoveTo and a CurveTo but not the two control
    // elements that must follow it.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown id", Qt4Bytes().id(3).u32(1).data},
        {"map count beyond the data", Qt4Bytes().map(0xffffffffu).data},
        {"list count beyond the data", Qt4Bytes().list(100000).integer(1).data},
        {"string longer than the data", Qt4Bytes().id(10).u32(0x7ffffff0).data},
        {"odd string length", Qt4Bytes().id(10).u32(3).u8(0).u8(65).u8(0).data},
        {"truncated double", Qt4Bytes().id(6).u32(0).data},
        {"nesting too deep", nestedLists(variantstream::kMaxNesting + 2)},
        {"unknown user type", Qt4Bytes().id(127).userName("QSizeF").u32(0).data},
        {"user name without NUL", Qt4Bytes().id(127).u32(3).raw("abc").data},
        {"colour model unknown", Qt4Bytes().id(67).u8(9).u16(0).u16(0).u16(0).u16(0).u16(0).data},
        {"image marker 2", Qt4Bytes().id(70).u32(2).data},
        {"image not PNG", Qt4Bytes().id(70).u32(1).raw("GIF89a..").data},
        {"PNG chunk beyond the data", Qt4Bytes().id(70).u32(1).raw(pngSignature).u32(0x7fffffff).raw("IDAT").data},
        {"PNG without image data",
         Qt4Bytes().id(70).u32(1).raw(pngSignature).u32(0).raw("IEND").u32(0xae426082).data},
        {"path starting with curve data",
         Qt4Bytes().id(127).userName("QPainterPath").u32(1).u32(3).f64(0).f64(0).u32(0).u32(0).data},
        {"path with a cut cubic",
         Qt4Bytes().id(127).userName("QPainterPath").u32(2).u32(0).f64(0).f64(0).u32(2).f64(1).f64(1).u32(0).u32(0).data},
        {"path point not finite",
         Qt4Bytes().id(127).userName("QPainterPath").u32(1).u32(0).f64(nan).f64(0).u32(0).u32(0).data},
        {"path element type 4",
         Qt4Bytes().id(127).userName("QPainterPath").u32(1).u32(4).f64(0).f64(0).u32(0).u32(0).data},
        {"path fill rule 7",
         Qt4Bytes().id(127).userName("QPainterPath").u32(1).u32(0).f64(0).f64(0).u32(0).u32(7).data},
        {"polygon point not finite", Qt4Bytes().id(127).userName("QPolygonF").u32(1).f64(1).f64(nan).data},
        {"rectangle not finite", Qt4Bytes().id(20).f64(0).f64(0).f64(std::numeric_limits<double>::infinity()).f64(1).data},
        {"polygon count beyond the data", Qt4Bytes().id(127).userName("QPolygonF").u32(0x10000000).data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variant starts out valid so that the last check proves the reader cleared it; an
        // invalid one would pass even if it were never touched.
        QVariant value = 5;
        QDataStream::Status status = QDataStream::Ok;
        EXPECT_FALSE(readBack(c.bytes, &value, &status));
        // Only the fact of an error is fixed here, not which status a given kind of damage
        // produces.
        EXPECT_NE(status, QDataStream::Ok);
        EXPECT_FALSE(value.isValid());
    }
}

// The counterpart of the too-deep case above: a depth of exactly kMaxNesting is still accepted, so
// tightening the limit check by one fails here.
TEST(VariantStream, ListsNestedToTheLimitAreRead)
{
    QVariant value;
    EXPECT_TRUE(readBack(nestedLists(variantstream::kMaxNesting), &value));
}

} // namespace
