#pragma once
// A small project file built byte by byte, as an older version of the program wrote it
// (version 8 by default; its image maps have no "format_" and "imageMaster_"): an 8 x 6
// toolkit image, a palette status image, edge finding and blend settings, and a target
// list holding a forced edge before a rectangle Patch whose "snap_" is 0. Options make the
// faulty variants.

#include "project/Qt4Bytes.h"

#include "model/ProjectFile.h"

#include <QImage>
#include <QPolygonF>
#include <QSize>

#include <optional>

namespace projecttest {

struct FixtureOptions {
    quint32 magic = projectfile::kMagic;
    qint32 version = 8;
    quint16 check = 0;
    std::optional<int> divisor = 1; ///< none: no "resolution_"
    QSize statusSize{8, 6};
    QByteArray statusPng;           ///< "statusArray_"'s PNG; empty: the fixture status of statusSize
    QByteArray sourcePng;           ///< empty: the fixture image's
    QByteArray workingPng;          ///< "blendImg_"'s; empty: the fixture image's
    QString fileName = "fixture.png"; ///< both images' "filename_"
    int sourceDepthMode = 0;        ///< 1 or 2: sourcePng is the 16- or 8-bit buffer PNG of "segImg_"
    QByteArray targetList;          ///< the "arrowTargetList" value; empty: the edge and the Patch
    QByteArray extraEntries;        ///< further key and value pairs of the document map, extraCount of them
    quint32 extraCount = 0;
};

inline QImage fixtureImage()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgba(30 * x, 40 * y, 200, 255));
    return image;
}

/// Status bytes as Qt 4 saved them: Indexed8 with a colour palette.
inline QImage fixtureStatus(QSize size)
{
    QImage status(size, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 64; ++i)
        palette.append(qRgba(i * 4, 255 - i, 60, 128 + i));
    status.setColorTable(palette);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            status.setPixel(x, y, (x + 2 * y) % 3 == 0 ? 2 : (x + y) % 2 ? 4 : 9);
    return status;
}

inline void fixtureImageMap(Qt4Bytes& b, const QByteArray& png, const QString& fileName = "fixture.png")
{
    b.map(3).key("valid_").boolean(true).key("filename_").text(fileName).key("imageImage_").imagePng(png);
}

/// An image map of a 16-bit (depth mode 1) or 8-bit (depth mode 2) buffer.
inline void fixtureBufferMap(Qt4Bytes& b, const QByteArray& png, int depthMode, const QString& fileName)
{
    b.map(5).key("valid_").boolean(true).key("filename_").text(fileName);
    b.key("format_").integer(depthMode == 1 ? 2 : 1).key("imageMaster_").integer(depthMode);
    b.key("imageImage_").byteArray(png);
}

inline void fixtureBlendSettings(Qt4Bytes& b, double ratio, int feather)
{
    b.map(1).key("bos_").map(3).key("blendRatioF_").real(ratio).key("feather_").integer(feather);
    b.key("isMembrane_").boolean(true);
}

inline QByteArray fixtureFile(const FixtureOptions& o = {})
{
    Qt4Bytes b;
    b.u32(o.magic).u32(quint32(o.version)).u16(o.check);
    const QByteArray png = o.sourcePng.isEmpty() ? Qt4Bytes::png(fixtureImage()) : o.sourcePng;
    b.map((o.divisor ? 7 : 6) + o.extraCount);
    b.key("segImg_");
    if (o.sourceDepthMode)
        fixtureBufferMap(b, png, o.sourceDepthMode, o.fileName);
    else
        fixtureImageMap(b, png, o.fileName);
    b.key("blendImg_");
    fixtureImageMap(b, o.workingPng.isEmpty() ? Qt4Bytes::png(fixtureImage()) : o.workingPng, o.fileName);
    b.key("statusArray_");
    if (o.statusPng.isEmpty())
        b.image(fixtureStatus(o.statusSize));
    else
        b.imagePng(o.statusPng);
    b.key("imageSmeg_").map(2).key("isChecked_").boolean(true).key("edos_").map(1).key("sensitivity_").list(4);
    b.integer(61).integer(61).integer(50).integer(61);
    b.key("imageBlendage_");
    fixtureBlendSettings(b, 0.4, 3);
    if (o.divisor)
        b.key("resolution_").integer(*o.divisor);
    b.raw(o.extraEntries);
    b.key("arrowTargetList");
    if (!o.targetList.isEmpty())
        return b.raw(o.targetList).data;
    b.list(2);
    b.map(3).key("type").integer(3).key("width_").integer(4).key("poly_").map(2);
    b.key("qpoly_").polygon(QPolygonF({QPointF(1, 1), QPointF(6, 4), QPointF(7, 1)})).key("openness_").integer(0);
    b.map(3).key("type").integer(0).key("KwRegion").map(2).key("isProtected_").boolean(true).key("blendage_");
    fixtureBlendSettings(b, 0.7, 9);
    b.key("rectangle_").map(3).key("rect_").rectF(QRectF(2, 1, 4, 3)).key("corner1_").pointF(QPointF(2, 1));
    b.key("snap_").integer(0);
    return b.data;
}

/// CRC-32 of PNG chunks, bit by bit.
inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

/// A valid PNG header claiming width x height RGBA pixels (8 bits, or 16), a few bytes of
/// image data and the end: small to store, huge to decode.
inline QByteArray claimedHugePng(quint32 width, quint32 height, int depth = 8)
{
    Qt4Bytes b;
    b.raw(QByteArray::fromHex("89504e470d0a1a0a"));
    const auto chunk = [&b](const char* type, const QByteArray& data) {
        Qt4Bytes body;
        body.raw(type).raw(data);
        b.u32(quint32(data.size())).raw(body.data).u32(pngCrc(body.data));
    };
    Qt4Bytes header;
    header.u32(width).u32(height).u8(quint8(depth)).u8(6).u8(0).u8(0).u8(0);
    chunk("IHDR", header.data);
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", {});
    return b.data;
}

} // namespace projecttest
