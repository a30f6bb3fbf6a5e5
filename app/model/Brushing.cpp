/*
 * Paints, shows, hit-tests and stores one brush stroke kept as a one-bit image. Points arrive in
 * image coordinates and are divided by the document's divisor; the bits, strokeRect_ and the two
 * points are in workspace coordinates, while bounds() and repaint requests are in image
 * coordinates. beginStroke must precede strokeTo, which continues from lastPoint_, and
 * previewSegmentTo moves only segmentEnd_, so paint shows a pending line while the two points
 * differ. Afterwards render cuts out the covered bits as a mask, and rebuildOutline narrows
 * strokeRect_ to the traced outline.
 */
#include "model/Brushing.h"

#include "model/MonoImages.h"
#include "model/ShapeDocument.h"

#include <QBitmap>
#include <QPainter>

#include <algorithm>

namespace {

// Shared by all strokes: changing it during a stroke affects the width of later segments and of
// the pending line.
double brushSize = 1.0; // the brush tool's, GUI thread

// Stroke points are painted half a pixel up and to the left of where they were given.
const QPointF kDabShift(0.5, 0.5);

} // namespace

void Brushing::drawDab(QPainter& painter, const QPointF& w)
{
    painter.drawPoint(w - kDabShift);
}

QPen Brushing::dabPen(double brushSize)
{
    // The parameter hides the file-level variable of the same name. The floor of 0.5 also keeps
    // the width from being 0, which Qt treats as a cosmetic pen, one pixel wide at any scale.
    return QPen(Qt::color1, std::max(brushSize, 0.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

Brushing::Brushing(const QColor& colour) : colour_(colour)
{
    const QImage workspace = shapedoc::workspaceImage();
    // Without a workspace image the stroke stays a null image, and contains then answers false
    // everywhere.
    if (!workspace.isNull()) {
        QImage::operator=(newMonoImage(workspace.size()));
        applyColourTable();
    }
}

// Asks for the stroke's area to be redrawn, since the stroke is about to vanish from it. This runs
// for copies too, each with its own strokeRect_.
Brushing::~Brushing()
{
    const ImageRectF b = bounds();
    if (b.hasArea())
        shapedoc::rectDirty(b, 0, 0);
}

void Brushing::applyColourTable()
{
    setColorTable({qRgba(0, 0, 0, 0), colour_.rgba()});
}

void Brushing::setBrushSize(double size)
{
    brushSize = size;
}

double Brushing::brushPenWidth()
{
    return std::max(brushSize, 0.5);
}

QPen Brushing::strokePen() const
{
    return dabPen(brushSize);
}

void Brushing::repaint(const ImageRectF& workspaceRect) const
{
    shapedoc::rectDirty(shapedoc::toImage(workspaceRect), 0, 0);
}

ImageRectF Brushing::dabRect(const QPointF& w) const
{
    const double side = brushPenWidth();
    const QRectF dab(w.x() - side / 2, w.y() - side / 2, side, side);
    // The cut keeps the rectangle within the image: with size 4 at (1, 10), the x range -1..3
    // becomes 0..3.
    return ImageRectF(dab.intersected(QRectF(rect()))).alignToPixels();
}

ImageRectF Brushing::segmentRect(const QPointF& a, const QPointF& b) const
{
    return dabRect(a).toRectF().united(dabRect(b).toRectF());
}

void Brushing::beginStroke(const QPointF& p)
{
    path_ = QPainterPath(p);
    // path_ keeps the undivided image point, but the two points are scaled: at divisor 4, (100,
    // 60) becomes (25, 15). Making them equal also drops any pending segment.
    lastPoint_ = segmentEnd_ = p / shapedoc::divisor();
    paintBits(*this, [&](QPainter& painter) {
        painter.setPen(strokePen());
        drawDab(painter, lastPoint_);
    });
    strokeRect_ = dabRect(lastPoint_).toRectF();
    if (strokeRect_.width() != 0 || strokeRect_.height() != 0)
        repaint(strokeRect_);
}

void Brushing::strokeTo(const QPointF& p)
{
    path_.lineTo(p);
    const QPointF q = p / shapedoc::divisor();
    paintBits(*this, [&](QPainter& painter) {
        painter.setPen(strokePen());
        // Both ends get the same shift as in drawDab, so the segment joins the previous dab or
        // segment without a step.
        painter.drawLine(lastPoint_ - kDabShift, q - kDabShift);
    });
    const ImageRectF s = segmentRect(lastPoint_, q);
    if (s.hasArea()) {
        repaint(s);
        strokeRect_ = s.toRectF().united(strokeRect_);
    }
    lastPoint_ = segmentEnd_ = q;
}

void Brushing::previewSegmentTo(const QPointF& p)
{
    const QPointF oldEnd = segmentEnd_;
    segmentEnd_ = p / shapedoc::divisor();
    // The old pending segment is included so that its line is wiped from the screen when the end
    // moves.
    repaint(segmentRect(lastPoint_, segmentEnd_).toRectF().united(segmentRect(lastPoint_, oldEnd).toRectF()));
}

void Brushing::endStroke()
{
    if (!isNull())
        fill(0);
    // The repaint comes after the bits are cleared and before strokeRect_ is reset, because it
    // needs the old rectangle to remove the stroke from view. With the rectangle empty, paint has
    // nothing more to draw.
    if (ImageRectF(strokeRect_).hasArea())
        repaint(strokeRect_);
    strokeRect_ = QRectF(0, 0, 0, 0);
}

void Brushing::setImage(const QImage& image)
{
    // Bits of an image that is already Format_Mono are taken as they are; only the colour table is
    // replaced, so bit 1 counts as stroke whatever colour it had.
    QImage::operator=(image.format() == QImage::Format_Mono ? image
                                                           : image.convertToFormat(QImage::Format_Mono));
    applyColourTable();
    strokeRect_ = QRectF(rect());
}

ImageRectF Brushing::bounds() const
{
    return shapedoc::toImage(strokeRect_);
}

bool Brushing::contains(const QPointF& p) const
{
    const int d = shapedoc::divisor();
    // Rounds to the nearest workspace pixel: at divisor 4, x = 9 gives 2 and x = 10 gives 3. The
    // valid() test must come first, since pixelIndex needs a position inside the image.
    const QPoint w(qRound(p.x() / d), qRound(p.y() / d));
    return valid(w) && pixelIndex(w) == 1;
}

void Brushing::drawStrokeImage(QPainter* painter, const QRectF& workspaceRect) const
{
    // Only the part drawn is copied to take the pen colour, not the whole stroke image.
    const QRect part = ImageRectF(workspaceRect).alignToPixels().rounded().intersected(rect());
    if (part.isEmpty())
        return;
    QImage piece = copy(part);
    piece.setColorTable({qRgba(0, 0, 0, 0), painter->pen().color().rgba()});
    painter->drawImage(QRectF(part), piece);
}

void Brushing::paint(QPainter* painter, const ImageRectF& clip, int mode, double handleSize)
{
    // Done before the early returns, so the handle size is taken even when nothing is drawn.
    takeHandleSize(handleSize);
    if (mode == 0)
        return;
    const ImageRectF r = bounds().toRectF().intersected(clip.toRectF());
    if (!r.hasArea())
        return;
    // A fully transparent stroke colour leaves the painter's pen colour in use. An opaque one
    // takes the pen's alpha, so 255 with a pen at 128 draws at 128, while a partial alpha such as
    // 60 is kept.
    if (colour_.alpha() != 0) {
        QColor c = colour_;
        if (c.alpha() == 255)
            c.setAlpha(painter->pen().color().alpha());
        QPen pen = painter->pen();
        pen.setColor(c);
        painter->setPen(pen);
    }
    if (mode == ShapeDrawing || mode == ShapeFilled) {
        const int d = shapedoc::divisor();
        const QTransform saved = painter->transform();
        // Bits and points are in workspace pixels, so the painter is scaled by the divisor to draw
        // them at image size. The saved transform is put back for the caller.
        painter->scale(d, d);
        drawStrokeImage(painter, shapedoc::toWorkspace(r).toRectF());
        if (lastPoint_ != segmentEnd_) {
            const QPen pen = painter->pen();
            painter->setPen(QPen(colour_, brushPenWidth(), Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(lastPoint_, segmentEnd_);
            painter->setPen(pen);
        }
        painter->setTransform(saved);
    } else if (mode == ShapePlain || mode == ShapeOutlined || mode == ShapeWithHandles) {
        outline_.paint(painter, clip);
    }
}

QImage Brushing::render(const QPen&, const QBrush&)
{
    const QRect r = ImageRectF(strokeRect_).alignToPixels().grow(1.0).rounded().intersected(rect());
    // Indexed8 spends one byte per pixel holding the bit's index, 0 or 1; boundRestored searches
    // for that 1. The offset records where the cut-out lies in the workspace image.
    QImage mask = copy(r).convertToFormat(QImage::Format_Indexed8);
    mask.setOffset(r.topLeft());
    return mask;
}

void Brushing::rebuildOutline(const SvSession* session)
{
    // The base call must come first, because the next line reads the outline it takes from the
    // session. From then on bounds() and render follow the traced shape.
    Shape::rebuildOutline(session);
    strokeRect_ = shapedoc::toWorkspace(outline_.bounds()).toRectF();
}

ShapeHit Brushing::hitTest(const QPointF& p) const
{
    if (!bounds().grown(handleRadius_).contains(p))
        return ShapeHit::missed(p);
    // The outline is tried before the interior, so a point near the edge is reported as an outline
    // hit even when it also lies on a stroke pixel.
    const ShapeHit onOutline = outline_.hitTest(p, handleRadius_);
    if (onOutline.kind != ShapeHit::Nothing)
        return onOutline;
    if (contains(p))
        return ShapeHit::hit(ShapeHit::Inside, 0, p, ShapeHit::ArrowCursor);
    return ShapeHit::missed(p);
}

// ---- Project maps --------------------------------------------------------------------------

namespace {

QImage storedStrokeBits(const QVariant& stored)
{
    if (stored.metaType() == QMetaType::fromType<QBitmap>())
        return stored.value<QBitmap>().toImage();
    return stored.value<QImage>();
}

// Bit 1 wherever the stored image shows a light pixel: what colour table the bits come
// with (a bitmap's, a PNG's grey levels) does not matter.
QImage strokeBitsFromLightPixels(const QImage& stored)
{
    const QImage grey = stored.convertToFormat(QImage::Format_Grayscale8);
    QImage bits = newMonoImage(grey.size());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        // The loop only sets bits, so the new image has to start all zero. Format_Mono puts the
        // leftmost pixel in the highest bit: x = 10 goes to byte 1 with mask 0x20.
        uchar* out = bits.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (in[x] > 127)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return bits;
}

} // namespace

Brushing::Brushing(const QVariantMap& map)
    : path_(map.value("path_").value<QPainterPath>()),
      strokeRect_(map.value("boundingReducedRect_").toRectF()),
      colour_(map.value("color_").value<QColor>())
{
    const QImage stored = storedStrokeBits(map.value("Bitmap"));
    if (!stored.isNull()) {
        QImage::operator=(strokeBitsFromLightPixels(stored));
        applyColourTable();
    }
}

bool Brushing::boundRestored(const ImageRectF& image, int divisor)
{
    // Division rounds up so that a partial last pixel counts: a width of 1001 at divisor 4 needs
    // 251 workspace pixels.
    const QSize workspace((int(image.width) + divisor - 1) / divisor, (int(image.height) + divisor - 1) / divisor);
    if (isNull() || size() != workspace)
        return false;
    // A stored rectangle may have negative sides or reach past the image, so it is normalised and
    // cut before render uses it.
    strokeRect_ = strokeRect_.normalized().intersected(QRectF(rect()));
    if (!ImageRectF(strokeRect_).hasArea())
        return false;
    const QImage covered = render(QPen(), QBrush());
    for (int y = 0; y < covered.height(); ++y) {
        const uchar* line = covered.constScanLine(y);
        if (std::find(line, line + covered.width(), uchar(1)) != line + covered.width())
            return true;
    }
    return false;
}

QVariantMap Brushing::toVariant() const
{
    // Under {color0, color1} the bitmap keeps the inverted bits as they are: stroke pixels are
    // color0 (white), the rest color1 (black).
    QImage inverted = static_cast<const QImage&>(*this).copy();
    // Works on a deep copy, so the live stroke keeps its bits. Loading undoes the inversion: a
    // stroke pixel is saved as white, reads back as grey 255, which is above 127, and becomes bit
    // 1 again.
    inverted.invertPixels();
    inverted.setColorTable(bitPaintingTable());
    QVariantMap map;
    map.insert("Bitmap", QVariant::fromValue(QBitmap::fromImage(inverted)));
    map.insert("path_", QVariant::fromValue(path_));
    map.insert("boundingReducedRect_", strokeRect_);
    map.insert("color_", colour_);
    return map;
}
