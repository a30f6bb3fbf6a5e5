/*
 * Keeps a shape's rendered mask together with the statuses found under it, to tell later whether a
 * preview still holds. The mask arrives through adopt; takeStatuses then overwrites its non-zero
 * pixels with status values, which statusesDiffer compares with a later status image. Methods that
 * change the pixels or the table finish with retakeRecord.
 */
#include "model/PixelState.h"

#include "model/Shape.h"
#include "model/TsSourceImage.h"

namespace {

constexpr int kStatusTableSize = 9; // room for the classes 1, 2, 4 and 8

// The status byte under mask pixel (x, y), or -1 outside the status image (or when it is
// not one byte a pixel).
int statusUnder(const QImage& mask, int x, int y, const QImage& status)
{
    if (status.depth() != 8)
        return -1;
    // The offset places the mask in the workspace: with offset (10, 5), mask pixel (3, 2) reads
    // status pixel (13, 7).
    const int sx = x + mask.offset().x();
    const int sy = y + mask.offset().y();
    if (sx < 0 || sy < 0 || sx >= status.width() || sy >= status.height())
        return -1;
    return status.constScanLine(sy)[sx];
}

} // namespace

const QImage& PixelState::image(Shape& shape, const QPen& pen, const QBrush& brush)
{
    if (!rendered())
        render(shape, pen, brush);
    return image_;
}

const SvStatusRecord& PixelState::record(Shape& shape, const QPen& pen, const QBrush& brush)
{
    if (!rendered())
        render(shape, pen, brush);
    return *record_;
}

void PixelState::render(Shape& shape, const QPen& pen, const QBrush& brush)
{
    adopt(shape.render(pen, brush));
}

void PixelState::adopt(const QImage& mask)
{
    image_ = mask;
    // A new mask drops the old capture, so statusesDiffer and blendSettingsDiffer both answer true
    // until new values are stored.
    captured_ = false;
    blendSettings_ = QVariant();
    // Pixels will hold class values up to 8 as table indexes, so a two-entry table gets seven
    // black entries more.
    if (!image_.isNull() && image_.colorCount() < kStatusTableSize) {
        QList<QRgb> table = image_.colorTable();
        while (table.size() < kStatusTableSize)
            table.append(qRgb(0, 0, 0));
        image_.setColorTable(table);
    }
    retakeRecord();
}

// Writing into a shared image detaches it, so the record must point at the new bits.
void PixelState::retakeRecord()
{
    record_ = statusRecord(image_);
}

void PixelState::takeStatuses(const QImage& status)
{
    if (image_.isNull())
        return;
    for (int y = 0; y < image_.height(); ++y) {
        uchar* row = image_.scanLine(y);
        for (int x = 0; x < image_.width(); ++x) {
            const int s = row[x] ? statusUnder(image_, x, y, status) : -1;
            // Only the low four bits are kept: 66 (64 + 2) is stored as 2. Mask pixels outside the
            // status image keep their value.
            if (s >= 0)
                row[x] = uchar(s & 15);
        }
    }
    captured_ = true;
    retakeRecord();
}

void PixelState::copyStatusesInto(PixelState& other) const
{
    if (image_.isNull() || other.image_.isNull())
        return;
    // Both rectangles are in workspace pixels, so each row and column subtracts its own image's
    // corner: with left edges 10 and 14, x = 15 reads from[5] and writes to[1].
    const QRect mine(image_.offset(), image_.size());
    const QRect theirs(other.image_.offset(), other.image_.size());
    const QRect overlap = mine.intersected(theirs);
    if (overlap.isEmpty())
        return;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        const uchar* from = image_.constScanLine(y - mine.top());
        uchar* to = other.image_.scanLine(y - theirs.top());
        for (int x = overlap.left(); x <= overlap.right(); ++x) {
            const uchar v = from[x - mine.left()];
            uchar& t = to[x - theirs.left()];
            // Zero on either side is skipped, so the other mask keeps its shape.
            if (v && t)
                t = v;
        }
    }
    other.retakeRecord();
}

bool PixelState::statusesDiffer(const QImage& status) const
{
    if (!captured_)
        return true;
    for (int y = 0; y < image_.height(); ++y) {
        const uchar* row = image_.constScanLine(y);
        for (int x = 0; x < image_.width(); ++x) {
            if (!row[x])
                continue;
            const int s = statusUnder(image_, x, y, status);
            // Masked with 15 as in takeStatuses, so a change in the higher bits alone does not
            // count; a pixel outside the status image does.
            if (s < 0 || row[x] != (s & 15))
                return true;
        }
    }
    return false;
}

bool PixelState::blendSettingsDiffer(const QVariant& current) const
{
    return !blendSettings_.isValid() || blendSettings_ != current;
}
