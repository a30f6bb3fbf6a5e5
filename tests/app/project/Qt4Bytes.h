#pragma once
// Hand-made bytes of the Qt 4 variant layout for fixtures: big-endian integers, strings as
// a byte count and UTF-16, variants as id, null flag and value. Independent of the
// application's writer.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <cstring>

class Qt4Bytes {
public:
    Qt4Bytes& u8(quint8 v) { return append(v, 1); }
    Qt4Bytes& u16(quint16 v) { return append(v, 2); }
    Qt4Bytes& u32(quint32 v) { return append(v, 4); }
    Qt4Bytes& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return append(bits, 8);
    }
    Qt4Bytes& str(const QString& s)
    {
        u32(quint32(2 * s.size()));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Qt4Bytes& raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
    Qt4Bytes& id(quint32 typeId) { return u32(typeId).u8(0); }

    Qt4Bytes& boolean(bool v) { return id(1).u8(v ? 1 : 0); }
    Qt4Bytes& integer(qint32 v) { return id(2).u32(quint32(v)); }
    Qt4Bytes& real(double v) { return id(6).f64(v); }
    Qt4Bytes& text(const QString& s) { return id(10).str(s); }
    /// A map or list of n entries; each map entry is key(...) followed by one value.
    Qt4Bytes& map(quint32 n) { return id(8).u32(n); }
    Qt4Bytes& list(quint32 n) { return id(9).u32(n); }
    Qt4Bytes& key(const QString& k) { return str(k); }
    Qt4Bytes& rectF(const QRectF& r) { return id(20).f64(r.x()).f64(r.y()).f64(r.width()).f64(r.height()); }
    Qt4Bytes& pointF(const QPointF& p) { return id(26).f64(p.x()).f64(p.y()); }
    /// An image as PNG written by the toolkit (an Indexed8 image keeps its palette).
    Qt4Bytes& image(const QImage& image) { return id(70).u32(1).raw(png(image)); }
    Qt4Bytes& imagePng(const QByteArray& pngFile) { return id(70).u32(1).raw(pngFile); }
    Qt4Bytes& byteArray(const QByteArray& bytes) { return id(12).u32(quint32(bytes.size())).raw(bytes); }
    Qt4Bytes& userName(const char* name)
    {
        const auto length = quint32(std::strlen(name) + 1);
        u32(length);
        data.append(name, qsizetype(length));
        return *this;
    }
    Qt4Bytes& polygon(const QPolygonF& points)
    {
        id(127).userName("QPolygonF").u32(quint32(points.size()));
        for (const QPointF& p : points)
            f64(p.x()).f64(p.y());
        return *this;
    }

    static QByteArray png(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QByteArray data;

private:
    Qt4Bytes& append(quint64 v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            data.append(char((v >> (8 * i)) & 0xff));
        return *this;
    }
};
