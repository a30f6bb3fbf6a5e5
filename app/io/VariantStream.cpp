#include "io/VariantStream.h"

#include "io/BandedPng.h"
#include "io/BufferPng.h"
#include "io/MemoryBudget.h"

#include <QBitmap>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace variantstream {
namespace {

constexpr auto kPolygonName = "QPolygonF";
constexpr auto kPainterPathName = "QPainterPath";

// PNG files inside a project favour speed over size: zlib level 1 (the toolkit maps quality q
// to level (100 - q) x 9 / 91).
constexpr int kPngQuality = 85;

bool writeFailed(QDataStream& out)
{
    out.setStatus(QDataStream::WriteFailed);
    return false;
}

void writeHeader(QDataStream& out, quint32 id, const char* userName = nullptr)
{
    out << id << qint8(0);
    if (userName)
        out << userName; // quint32 length with the NUL, the name, the NUL
}

// 32-bit colour images (the document's images, large) go through our own encoder, which
// favours speed; the small status and bitmap images through the toolkit's.
QByteArray pngOf(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32) {
        const RgbaView8 view{image.width(), image.height(), const_cast<std::uint8_t*>(image.constBits()),
                             std::ptrdiff_t(image.bytesPerLine())};
        return encodeRgbaPng(view);
    }
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        return pngOf(image.convertToFormat(QImage::Format_ARGB32));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kPngQuality);
    return writer.write(image) ? png : QByteArray();
}

bool writeImage(QDataStream& out, quint32 id, const QImage& image)
{
    writeHeader(out, id);
    if (image.isNull()) {
        out << qint32(0);
        return out.status() == QDataStream::Ok;
    }
    const QByteArray png = pngOf(image);
    if (png.isEmpty())
        return writeFailed(out);
    out << qint32(1);
    out.writeRawData(png.constData(), int(png.size()));
    return out.status() == QDataStream::Ok;
}

void writePolygon(QDataStream& out, const QPolygonF& polygon)
{
    writeHeader(out, UserId, kPolygonName);
    out << quint32(polygon.size());
    for (const QPointF& p : polygon)
        out << double(p.x()) << double(p.y());
}

void writePainterPath(QDataStream& out, const QPainterPath& path)
{
    writeHeader(out, UserId, kPainterPathName);
    // The Qt 4 form: a path with no element but its start point is the count 0 alone.
    if (path.isEmpty()) {
        out << qint32(0);
        return;
    }
    qint32 subpathStart = 0;
    out << qint32(path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement)
            subpathStart = i;
        out << qint32(e.type) << double(e.x) << double(e.y);
    }
    out << subpathStart << qint32(path.fillRule());
}

void writeColour(QDataStream& out, QColor colour)
{
    writeHeader(out, ColorId);
    // Qt 4 knows the specs up to Hsl; an extended colour goes as its 16-bit RGB.
    if (colour.spec() == QColor::ExtendedRgb)
        colour = colour.toRgb();
    out << colour; // the toolkit's value bytes are those of Qt 4
}

bool writeMap(QDataStream& out, const QVariantMap& map)
{
    writeHeader(out, MapId);
    out << quint32(map.size());
    // Qt 4 wrote a map from its last key to its first; readers look keys up by name.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        out << it.key();
        if (!writeVariant(out, it.value()))
            return false;
    }
    return true;
}

bool writeList(QDataStream& out, const QVariantList& list)
{
    writeHeader(out, ListId);
    out << quint32(list.size());
    for (const QVariant& item : list)
        if (!writeVariant(out, item))
            return false;
    return true;
}

// ---- Reading ----------------------------------------------------------------------------

// A document's images pass the memory estimate together, before any is decoded: a first
// pass (the survey) reads the whole variant without decoding an image and gathers what every
// image's header claims; only when the caller's check agrees and the machine can hold them
// all does the second pass decode. Ten images that each fit alone would otherwise take the
// machine's memory one by one. Images the caller does not read are stepped over in both.
class Reader {
public:
    /// surveying: decodes nothing and gathers the selected images into images. Otherwise
    /// decodes; images, when given, are the survey's, whose decode flags say what to decode.
    Reader(QDataStream& in, ImageReadProblem* tooLarge, const ImageSelection* selection,
           std::vector<StoredImage>* images, bool surveying)
        : in_(in), tooLarge_(tooLarge), selection_(selection), images_(images), surveying_(surveying)
    {
    }

    bool variant(QVariant* value, int depth);
    /// What failed and where, once variant answered false.
    QString why() const;

private:
    bool ok() const { return in_.status() == QDataStream::Ok; }
    qint64 at() const { return in_.device() ? in_.device()->pos() : 0; }
    /// Marks the data damaged; the first reason is kept, with the place it was met.
    bool fail(const QString& what)
    {
        if (failure_.isEmpty()) {
            failure_ = what;
            failedPath_ = path_.join('/');
            failedAt_ = at();
        }
        if (ok())
            in_.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    bool longerThanLeft(quint64 count, const char* what)
    {
        return fail(QStringLiteral("%1 %2 reach past the %3 bytes left (truncated or damaged)")
                        .arg(count)
                        .arg(QLatin1String(what))
                        .arg(left()));
    }
    qint64 left() const { return in_.device() ? in_.device()->bytesAvailable() : 0; }
    /// count items of at least itemBytes each can still follow.
    bool fits(quint64 count, quint64 itemBytes) const { return count * itemBytes <= quint64(left()); }
    template <class T>
    bool value(QVariant* out)
    {
        T v{};
        in_ >> v;
        *out = QVariant::fromValue(v);
        return ok();
    }
    /// Whether the caller reads the image or byte array at the current path.
    bool selected() const { return !selection_ || selection_->paths.contains(path_.join('/')); }
    /// The selected image met now: a new entry while surveying, else the survey's (or none).
    StoredImage* meet(bool toolkitImage);
    bool decodes(const StoredImage* stored) const { return !surveying_ && (!stored || stored->decode); }

    bool userType(QVariant* value);
    bool containerCount(quint32* count, int depth, quint64 itemBytes, const char* what);
    bool map(QVariant* value, int depth);
    bool list(QVariant* value, int depth);
    bool doubles(double* values, int count);
    bool colour(QVariant* value);
    bool image(QImage* image);
    bool sizeRefused(const QByteArray& png);
    bool pngBytes(QByteArray* png, bool whole);
    bool polygon(QVariant* value);
    bool painterPath(QVariant* value);

    bool byteArray(QVariant* value);
    bool surveyRefused(StoredImage* stored, const QByteArray& png);

    QDataStream& in_;
    ImageReadProblem* tooLarge_;
    const ImageSelection* selection_;
    std::vector<StoredImage>* images_;
    bool surveying_;
    std::size_t nextImage_ = 0;
    QStringList path_; // left where a failure happened
    QString failure_;
    QString failedPath_;
    qint64 failedAt_ = 0;
};

QString Reader::why() const
{
    const bool named = !failure_.isEmpty();
    const QString what = named ? failure_
                         : in_.status() == QDataStream::ReadPastEnd ? QStringLiteral("the data ends early (truncated)")
                                                                    : QStringLiteral("damaged data");
    const QString where = named ? failedPath_ : path_.join('/');
    return QStringLiteral("%1, at %2, byte %3")
        .arg(what, where.isEmpty() ? QStringLiteral("the top") : where)
        .arg(named ? failedAt_ : at());
}

StoredImage* Reader::meet(bool toolkitImage)
{
    if (!images_)
        return nullptr;
    if (surveying_) {
        StoredImage stored;
        stored.path = path_.join('/');
        stored.toolkitImage = toolkitImage;
        images_->push_back(stored);
        return &images_->back();
    }
    return nextImage_ < images_->size() ? &(*images_)[nextImage_++] : nullptr;
}

bool Reader::variant(QVariant* value, int depth)
{
    quint32 id = 0;
    qint8 null = 0;
    in_ >> id >> null; // the null flag carries nothing a reader needs
    if (!ok())
        return false;
    switch (id) {
    case InvalidId: {
        QString empty;
        in_ >> empty;
        *value = QVariant();
        return ok();
    }
    case BoolId: {
        qint8 b = 0;
        in_ >> b;
        *value = b != 0;
        return ok();
    }
    case IntId: return this->value<qint32>(value);
    case DoubleId: return this->value<double>(value);
    case MapId: return map(value, depth + 1);
    case ListId: return list(value, depth + 1);
    case StringId: return this->value<QString>(value);
    case ByteArrayId: return byteArray(value);
    case RectFId: {
        double r[4];
        if (!doubles(r, 4))
            return false;
        *value = QRectF(r[0], r[1], r[2], r[3]);
        return true;
    }
    case PointFId: {
        double p[2];
        if (!doubles(p, 2))
            return false;
        *value = QPointF(p[0], p[1]);
        return true;
    }
    case ColorId: return colour(value);
    case ImageId:
    case BitmapId: {
        QImage image;
        if (!this->image(&image))
            return false;
        *value = id == BitmapId && !image.isNull() ? image.convertToFormat(QImage::Format_Mono) : image;
        return true;
    }
    case UserId: return userType(value);
    default: return fail(QStringLiteral("an unknown type id %1").arg(id));
    }
}

// Geometry (rectangles, points, polygons, paths) must be finite: shapes built from it are
// painted, hit-tested and handed to the engine.
bool Reader::doubles(double* values, int count)
{
    for (int i = 0; i < count; ++i)
        in_ >> values[i];
    if (!ok())
        return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return fail(QStringLiteral("a coordinate that is not finite"));
    return true;
}

bool Reader::userType(QVariant* value)
{
    quint32 length = 0;
    in_ >> length;
    if (!ok() || length == 0 || length > 64 || !fits(length, 1))
        return fail(QStringLiteral("a user type name of %1 bytes").arg(length));
    QByteArray name(qsizetype(length), Qt::Uninitialized);
    if (in_.readRawData(name.data(), int(length)) != int(length) || name.back() != '\0')
        return fail(QStringLiteral("a user type name without its end"));
    name.chop(1);
    if (name == kPolygonName)
        return polygon(value);
    if (name == kPainterPathName)
        return painterPath(value);
    return fail(QStringLiteral("an unknown user type"));
}

// The count of a map's pairs or a list's items, each at least itemBytes long, at a depth
// within the nesting limit.
bool Reader::containerCount(quint32* count, int depth, quint64 itemBytes, const char* what)
{
    in_ >> *count;
    if (!ok())
        return false;
    if (depth > kMaxNesting)
        return fail(QStringLiteral("maps and lists nested deeper than %1").arg(kMaxNesting));
    if (!fits(*count, itemBytes))
        return longerThanLeft(*count, what);
    return true;
}

bool Reader::map(QVariant* value, int depth)
{
    quint32 count = 0;
    // A pair is at least a key's length and a variant's id and flag.
    if (!containerCount(&count, depth, 9, "map entries"))
        return false;
    QVariantMap map;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        in_ >> key;
        if (!ok())
            return false;
        path_.append(key);
        QVariant item;
        if (!variant(&item, depth))
            return false;
        path_.removeLast();
        map.insert(key, item);
    }
    *value = map;
    return true;
}

bool Reader::list(QVariant* value, int depth)
{
    quint32 count = 0;
    // An item is at least a variant's id and flag.
    if (!containerCount(&count, depth, 5, "list items"))
        return false;
    QVariantList list;
    list.reserve(qsizetype(count));
    path_.append(QStringLiteral("#"));
    for (quint32 i = 0; i < count; ++i) {
        QVariant item;
        if (!variant(&item, depth))
            return false;
        list.append(item);
    }
    path_.removeLast();
    *value = list;
    return true;
}

bool Reader::colour(QVariant* value)
{
    // Colour model, alpha, three components, pad: checked here, decoded by the toolkit, whose
    // reading of the Qt 4 models (invalid, RGB, HSV, CMYK, HSL) is Qt 4's.
    constexpr int kBytes = 11;
    char bytes[kBytes];
    if (in_.readRawData(bytes, kBytes) != kBytes)
        return fail(QStringLiteral("a colour cut short (truncated)"));
    const auto model = qint8(bytes[0]);
    if (model < QColor::Invalid || model > QColor::Hsl)
        return fail(QStringLiteral("a colour of the unknown model %1").arg(model));
    QByteArray raw(bytes, kBytes);
    QDataStream colourStream(raw);
    prepareStream(colourStream);
    QColor c;
    colourStream >> c;
    *value = c;
    return true;
}

bool Reader::image(QImage* image)
{
    qint32 marker = 0;
    in_ >> marker;
    if (!ok())
        return false;
    *image = QImage();
    const bool read = selected();
    StoredImage* stored = read ? meet(true) : nullptr;
    if (marker == 0)
        return true;
    if (marker != 1)
        return fail(QStringLiteral("an image marker %1").arg(marker));
    const bool decode = read && decodes(stored);
    QByteArray png;
    if (!pngBytes(&png, decode))
        return fail(QStringLiteral("an image that is no whole PNG file (truncated or damaged)"));
    if (!read)
        return true;
    if (sizeRefused(png))
        return fail(QStringLiteral("an image too large to open"));
    if (surveying_)
        return !surveyRefused(stored, png) || fail(QStringLiteral("an image too large to open"));
    if (!decode)
        return true;
    // The document's colour images come in bands that decode side by side.
    if (!bandedpng::readBandedPng(png, image))
        *image = QImage::fromData(png, "PNG");
    return !image->isNull() || fail(QStringLiteral("an image that does not decode"));
}

// No image of a document is larger than its source image, and an 8-bit source (the only kind
// stored as a toolkit image) is checked as an image file of the same size would be: before
// its pixels are decoded, against the pixel limit and the machine's memory.
bool Reader::sizeRefused(const QByteArray& png)
{
    const ImageReadProblem sized = pngSizeProblem(png, kImageBytesPerPixel8);
    if (sized && tooLarge_)
        *tooLarge_ = sized;
    return bool(sized);
}

// The source and working images of depth modes 1 and 2 are PNG files in byte arrays, decoded
// when the document is restored (TsSourceImage): the survey counts them too. Byte arrays the
// caller does not read, and those the survey looks at, are stepped over (quint32 length,
// 0xffffffff for a null array, then the bytes); the survey keeps their first bytes, enough for
// a PNG header.
bool Reader::byteArray(QVariant* value)
{
    const bool read = selected();
    StoredImage* stored = read ? meet(false) : nullptr;
    if (read && decodes(stored))
        return this->value<QByteArray>(value);
    quint32 length = 0;
    in_ >> length;
    if (!ok())
        return false;
    *value = QByteArray();
    if (length == 0xffffffffu)
        return true;
    if (!fits(length, 1))
        return longerThanLeft(length, "bytes of a byte array");
    QByteArray head(qsizetype(read && surveying_ ? std::min<quint32>(length, 64) : 0), Qt::Uninitialized);
    const int rest = int(length) - int(head.size());
    if (in_.readRawData(head.data(), int(head.size())) != head.size() || in_.skipRawData(rest) != rest)
        return fail(QStringLiteral("a byte array cut short (truncated)"));
    return !(read && surveying_) || !surveyRefused(stored, head)
           || fail(QStringLiteral("a PNG byte array too large to open"));
}

// Takes what a PNG file's header claims into the survey. True, with tooLarge set, when a
// buffer image is refused alone, as an image file of its size would be
// (TsSourceImage::storedSizeProblem); a toolkit image was checked by sizeRefused already.
// Bytes that are no PNG claim nothing.
bool Reader::surveyRefused(StoredImage* stored, const QByteArray& png)
{
    if (!stored)
        return false;
    stored->claimed = pngClaimedSize(png, &stored->width, &stored->height, &stored->depth, &stored->colourType);
    if (!stored->claimed || stored->toolkitImage)
        return false;
    const ImageReadProblem alone = ImageReadProblem::ofSize(
        stored->width, stored->height, stored->depth == 16 ? kImageBytesPerPixel16 : kImageBytesPerPixel8);
    if (alone && tooLarge_)
        *tooLarge_ = alone;
    return bool(alone);
}

// The PNG file's own chunk lengths say where it ends: the signature, then chunks (length,
// type, data, CRC) up to and including IEND. Unless whole, only the header chunk is kept and
// the others are stepped over, not copied.
bool Reader::pngBytes(QByteArray* png, bool whole)
{
    static const char kSignature[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', char(0x1a), '\n'};
    png->resize(8);
    if (in_.readRawData(png->data(), 8) != 8 || QByteArrayView(*png) != QByteArrayView(kSignature, 8))
        return false;
    for (;;) {
        quint32 length = 0;
        char type[4];
        in_ >> length;
        if (!ok() || length > 0x7fffff00u || in_.readRawData(type, 4) != 4 || !fits(quint64(length) + 4, 1))
            return false;
        if (!whole && png->size() > 8) {
            if (in_.skipRawData(int(length) + 4) != int(length) + 4)
                return false;
            if (QByteArrayView(type, 4) == "IEND")
                return true;
            continue;
        }
        const qsizetype at = png->size();
        png->resize(at + 12 + qsizetype(length));
        char* p = png->data() + at;
        qToBigEndian(length, p);
        std::memcpy(p + 4, type, 4);
        if (in_.readRawData(p + 8, int(length) + 4) != int(length) + 4)
            return false;
        if (QByteArrayView(type, 4) == "IEND")
            return true;
    }
}

bool Reader::polygon(QVariant* value)
{
    quint32 count = 0;
    in_ >> count;
    if (!ok())
        return false;
    if (!fits(count, 16))
        return longerThanLeft(count, "polygon points");
    QPolygonF polygon;
    polygon.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        double p[2];
        if (!doubles(p, 2))
            return false;
        polygon.append(QPointF(p[0], p[1]));
    }
    *value = polygon;
    return true;
}

bool Reader::painterPath(QVariant* value)
{
    qint32 count = 0;
    in_ >> count;
    if (!ok())
        return false;
    if (count < 0 || !fits(quint64(count), 20))
        return longerThanLeft(quint64(std::max(count, 0)), "painter path elements");
    QPainterPath path;
    if (count == 0) {
        *value = QVariant::fromValue(path);
        return true;
    }
    QPointF curve[3];
    int curvePoints = 0; // points of a cubic gathered so far
    for (qint32 i = 0; i < count; ++i) {
        qint32 type = -1;
        double xy[2];
        in_ >> type;
        if (!doubles(xy, 2))
            return false;
        const QPointF p(xy[0], xy[1]);
        // A cubic is one CurveTo (first control point) and two CurveToData elements.
        const bool data = type == QPainterPath::CurveToDataElement;
        if (data != (curvePoints > 0))
            return fail(QStringLiteral("a painter path whose curves are out of order"));
        switch (type) {
        case QPainterPath::MoveToElement: path.moveTo(p); break;
        case QPainterPath::LineToElement: path.lineTo(p); break;
        case QPainterPath::CurveToElement:
        case QPainterPath::CurveToDataElement:
            curve[curvePoints++] = p;
            if (curvePoints == 3) {
                path.cubicTo(curve[0], curve[1], curve[2]);
                curvePoints = 0;
            }
            break;
        default: return fail(QStringLiteral("a painter path element of the unknown type %1").arg(type));
        }
    }
    qint32 subpathStart = 0, fillRule = 0;
    in_ >> subpathStart >> fillRule; // the start is where the last MoveTo put it
    if (!ok())
        return false;
    if (curvePoints != 0 || (fillRule != Qt::OddEvenFill && fillRule != Qt::WindingFill))
        return fail(QStringLiteral("a painter path with an unfinished curve or an unknown fill rule"));
    path.setFillRule(Qt::FillRule(fillRule));
    *value = QVariant::fromValue(path);
    return true;
}

} // namespace

void prepareStream(QDataStream& stream)
{
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

bool writeVariant(QDataStream& out, const QVariant& value)
{
    if (out.status() != QDataStream::Ok)
        return false;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        writeHeader(out, InvalidId);
        out << QString();
        break;
    case QMetaType::Bool:
        writeHeader(out, BoolId);
        out << qint8(value.toBool());
        break;
    case QMetaType::Int:
        writeHeader(out, IntId);
        out << qint32(value.toInt());
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        writeHeader(out, DoubleId);
        out << value.toDouble();
        break;
    case QMetaType::QVariantMap: return writeMap(out, value.toMap());
    case QMetaType::QVariantList: return writeList(out, value.toList());
    case QMetaType::QString:
        writeHeader(out, StringId);
        out << value.toString();
        break;
    case QMetaType::QByteArray:
        writeHeader(out, ByteArrayId);
        out << value.toByteArray();
        break;
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        writeHeader(out, RectFId);
        out << double(r.x()) << double(r.y()) << double(r.width()) << double(r.height());
        break;
    }
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        writeHeader(out, PointFId);
        out << double(p.x()) << double(p.y());
        break;
    }
    case QMetaType::QColor: writeColour(out, value.value<QColor>()); break;
    case QMetaType::QImage: return writeImage(out, ImageId, value.value<QImage>());
    case QMetaType::QBitmap: return writeImage(out, BitmapId, value.value<QBitmap>().toImage());
    case QMetaType::QPolygonF: writePolygon(out, value.value<QPolygonF>()); break;
    default:
        if (value.metaType() == QMetaType::fromType<QPainterPath>()) {
            writePainterPath(out, value.value<QPainterPath>());
            break;
        }
        return writeFailed(out);
    }
    return out.status() == QDataStream::Ok;
}

namespace {

// The bytes a selected image takes decoded: a toolkit image as the toolkit decodes it (grey
// and palette one byte, colour four, twice that at 16 bits), a buffer image as the source
// image holds it (kImageBytesPerPixel8 and 16 count two images).
ImageClaim claimOf(const StoredImage& image)
{
    const bool wide = image.depth == 16;
    std::uint64_t bytesPerPixel = (wide ? kImageBytesPerPixel16 : kImageBytesPerPixel8) / 2;
    if (image.toolkitImage) {
        const bool oneChannel = image.colourType == 0 || image.colourType == 3; // grey, palette
        bytesPerPixel = oneChannel ? (wide ? 2 : 1) : (wide ? 8 : 4);
    }
    return {image.width, image.height, bytesPerPixel};
}

// The survey: the images' claims read from `in`, which is then put back where it was. False
// for damage, for an image refused alone, for images the selection's check refuses and for
// images the machine cannot hold together (tooLarge says why for the sizes; why in words).
bool imagesFit(QDataStream& in, ImageReadProblem* tooLarge, const ImageSelection* selection,
               std::vector<StoredImage>* images, QString* why)
{
    QIODevice* device = in.device();
    const qint64 start = device->pos();
    Reader survey(in, tooLarge, selection, images, true);
    QVariant surveyed;
    if (!survey.variant(&surveyed, 0)) {
        *why = survey.why();
        return false;
    }
    if (selection && selection->check) {
        *why = selection->check(surveyed, *images);
        if (!why->isEmpty())
            return false;
    }
    std::vector<ImageClaim> claims;
    for (const StoredImage& image : *images)
        if (image.claimed && image.decode)
            claims.push_back(claimOf(image));
    if (const ImageReadProblem together = ImageReadProblem::ofImages(claims)) {
        if (tooLarge)
            *tooLarge = together;
        *why = QStringLiteral("the images are too large together");
        return false;
    }
    if (!device->seek(start)) {
        *why = QStringLiteral("the device cannot go back for the second pass");
        return false;
    }
    return true;
}

} // namespace

bool readVariant(QDataStream& in, QVariant* value, ImageReadProblem* tooLarge, const ImageSelection* selection,
                 QString* why)
{
    *value = QVariant();
    QVariant read;
    QString reason;
    std::vector<StoredImage> images;
    // A stream that cannot go back is decoded in one pass, each image checked alone.
    const QIODevice* device = in.device();
    const bool survey = device && !device->isSequential();
    bool done = in.status() == QDataStream::Ok && (!survey || imagesFit(in, tooLarge, selection, &images, &reason));
    if (done) {
        Reader reader(in, tooLarge, selection, survey ? &images : nullptr, false);
        done = reader.variant(&read, 0);
        if (!done)
            reason = reader.why();
    }
    if (!done) {
        if (in.status() == QDataStream::Ok)
            in.setStatus(QDataStream::ReadCorruptData);
        if (why)
            *why = reason.isEmpty() ? QStringLiteral("the stream had failed before the variant") : reason;
        return false;
    }
    *value = read;
    return true;
}

} // namespace variantstream
