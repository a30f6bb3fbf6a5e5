#pragma once
// The variant layout of project files: the Qt 4 data stream's variant at stream version 10,
// written and read by our own code because Qt 6 numbers its types differently and writes
// other bytes for some of them. All integers big-endian.
//
// A variant is its quint32 type id, a qint8 null flag, for a user type its name (a quint32
// length, then the name and a NUL), then its value. Carried types (id, value):
//   Bool 1 (qint8), Int 2 (qint32), Double 6 (double; floats are written as doubles),
//   Map 8 (quint32 n, then n pairs of QString key and variant), List 9 (quint32 n, variants),
//   String 10, ByteArray 12, RectF 20 (x, y, width, height), PointF 26 (x, y),
//   Color 67 (qint8 colour model, quint16 alpha, three components, pad), Image 70 and Bitmap 73
//   (qint32 0 for a null image, else qint32 1 and a PNG file), User 127 with "QPolygonF"
//   (quint32 n, then x, y per point) or "QPainterPath" (qint32 count, per element qint32
//   type and x, y; then qint32 start of the last subpath and qint32 fill rule; an empty
//   path is the count 0 alone), and Invalid 0 (followed by an empty QString).

#include "io/ImageReadProblem.h"

#include <QDataStream>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace variantstream {

enum TypeId : quint32 {
    InvalidId = 0,
    BoolId = 1,
    IntId = 2,
    DoubleId = 6,
    MapId = 8,
    ListId = 9,
    StringId = 10,
    ByteArrayId = 12,
    RectFId = 20,
    PointFId = 26,
    ColorId = 67,
    ImageId = 70,
    BitmapId = 73,
    UserId = 127,
};

/// The data stream version of the layout (the Qt 4.4 format).
constexpr int kStreamVersion = 10;

/// Deepest nesting of maps and lists a reader follows; deeper data counts as damaged.
constexpr int kMaxNesting = 32;

/// A stream over a device, at kStreamVersion, big-endian.
void prepareStream(QDataStream& stream);

/// Writes value in the layout above. A value of any other type writes nothing further,
/// sets the stream's status to WriteFailed and answers false; so does a failing device.
bool writeVariant(QDataStream& out, const QVariant& value);

/// An image (toolkit image, bitmap or PNG byte array) the survey met where the reading
/// decodes images, with what its PNG header claims.
struct StoredImage {
    QString path;              ///< the keys from the top, "/" between, "#" for a list item
    bool toolkitImage = false; ///< an image or bitmap value; else a byte array
    bool claimed = false;      ///< a PNG header was found: the fields below are its
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    bool decode = true; ///< ImageSelection::check may clear it: the value then reads as null
};

/// Which images a reading decodes, and what it checks of them before it decodes any.
struct ImageSelection {
    /// Paths of the images and byte arrays the caller reads ("#" stands for any list item).
    /// Every other image and byte array is stepped over unread and uncounted: it reads as a
    /// null image or an empty array.
    QStringList paths;
    /// Called after the survey, before any decode, with the surveyed value (every image null,
    /// byte arrays empty) and the images at those paths in the order met. An answer that is
    /// not empty refuses the reading (it becomes the reason); an image whose decode it clears
    /// is read as null and not counted.
    std::function<QString(const QVariant& surveyed, std::vector<StoredImage>& images)> check;
};

/// Reads one variant. Maps come back as QVariantMap, lists as QVariantList, images and
/// bitmaps as QImage (a bitmap as Format_Mono), "QPolygonF" as QPolygonF and "QPainterPath"
/// as QPainterPath. Damaged or truncated data (an unknown id or user type, a length beyond
/// the data left, nesting past kMaxNesting, an image that does not decode, a coordinate of a
/// rectangle, point, polygon or path that is not finite) answers false
/// with the stream's status ReadCorruptData or ReadPastEnd and *value invalid; why, when
/// given, then says what failed and where ("truncated" for data that ends early).
///
/// Images are checked from their headers before any of them is decoded, each alone and then
/// all together: an image whose header claims a size that an 8-bit image file of that size
/// could not be opened at (ImageReadProblem::ofSize: the pixel limit, the machine's memory), a
/// PNG byte array (a buffer image) that its source image could not hold, images that
/// selection->check refuses, or images that the machine cannot hold at once
/// (ImageReadProblem::ofImages) are refused like damage; tooLarge, when given, then says why
/// for the size refusals. Without a selection every image and byte array counts. A seekable
/// device is read twice for that (the first pass decodes nothing); on a sequential one each
/// image is checked alone as it comes, and check is not called.
bool readVariant(QDataStream& in, QVariant* value, ImageReadProblem* tooLarge = nullptr,
                 const ImageSelection* selection = nullptr, QString* why = nullptr);

} // namespace variantstream
