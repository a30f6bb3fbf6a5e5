/*
 * Draws the distribution of colour values as a histogram over one channel or a plane over two, and
 * lets the user select values on it by dragging. Pointer positions become value ranges within 0 to
 * 255, are widened to whole bins and fill drag_, which is shown combined with committed_ and
 * merged into it on release. Changes go out through emitHighlight, which skips a selection equal
 * to the last one sent. Rebuilding the distribution waits for the next paint. Selections are kept
 * as channel values, not pixels, so they do not depend on the widget's size.
 */
#include "colour/ColourDisplay.h"

#include "model/ColourChannels.h"
#include "colour/MenuRunner.h"
#include "model/KwModel.h"
#include "model/KwStatusArray.h"
#include "support/KwColor.h"
#include "support/PersistentOptions.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Both ends are inclusive; the fill loops run up to high itself.
struct ByteRange {
    int low;
    int high;
};

// Two widget coordinates along an axis of the given length as channel values, in order.
ByteRange rangeToBytes(int a, int b, int length)
{
    // A widget without extent would otherwise divide by zero; it maps to value 0.
    if (length <= 0)
        return {0, 0};
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    // Truncates: coordinates 200 and 50 on a length of 256 give 49 to 199. A coordinate equal to
    // the length gives 255.
    return {int(double(low) / length * 255), int(double(high) / length * 255)};
}

// Widens a range to whole bins of the shift; in 8 bits, so 255 stays 255.
ByteRange quantised(ByteRange r, int shift)
{
    // With shift 4, 49 to 199 becomes 48 to 207: low drops to the start of its bin, high rises to
    // the end of its own. Shift 0 changes nothing.
    return {(r.low >> shift) << shift, std::uint8_t((((r.high >> shift) + 1) << shift) - 1)};
}

constexpr ByteRange kAllValues{0, 255};

void fill(std::bitset<256>& flags, ByteRange r)
{
    for (int i = r.low; i <= r.high; ++i)
        flags.set(std::size_t(i));
}

void fill(std::bitset<256 * 256>& plane, ByteRange h, ByteRange v)
{
    // The vertical value picks the row: bit y * 256 + x. The other loops over a plane rely on the
    // same layout.
    for (int y = v.low; y <= v.high; ++y)
        for (int x = h.low; x <= h.high; ++x)
            plane.set(std::size_t(y) * 256 + std::size_t(x));
}

// The one-bit image the mask overlay reads: pixel (h, v), most significant bit first.
QImage planeImage(const std::bitset<256 * 256>& plane)
{
    QImage image(256, 256, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    // Row y holds vertical value y, without the flip paintSelection makes for the screen. Value x
    // = 10 lands in byte 1 under mask 0x20.
    for (int y = 0; y < 256; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < 256; ++x)
            if (plane[std::size_t(y) * 256 + std::size_t(x)])
                row[x >> 3] = uchar(row[x >> 3] | (0x80u >> (x & 7)));
    }
    return image;
}

std::vector<bool> flagVector(const std::bitset<256>& flags)
{
    std::vector<bool> v(256);
    for (std::size_t i = 0; i < 256; ++i)
        v[i] = flags[i];
    return v;
}

// Every bin cell of the bits uniformly set or clear: down to n x n and back, nearest.
std::bitset<256 * 256> requantisedPlane(const std::bitset<256 * 256>& plane, int n)
{
    QImage bits(256, 256, QImage::Format_Grayscale8);
    for (int y = 0; y < 256; ++y) {
        uchar* row = bits.scanLine(y);
        for (int x = 0; x < 256; ++x)
            row[x] = plane[std::size_t(y) * 256 + std::size_t(x)] ? 255 : 0;
    }
    // Fast transformation samples without blending, so pixels stay 0 or 255 and one sample decides
    // its whole cell. At n = 256 the plane comes back unchanged.
    const QImage back = bits.scaled(n, n, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::bitset<256 * 256> result;
    for (int y = 0; y < 256; ++y) {
        const uchar* row = back.constScanLine(y);
        for (int x = 0; x < 256; ++x)
            if (row[x])
                result.set(std::size_t(y) * 256 + std::size_t(x));
    }
    return result;
}

// The drag added to a selection, or taken from it.
void combine(ColourDisplay::Selection& into, const ColourDisplay::Selection& drag, bool subtract)
{
    if (subtract) {
        into.flags &= ~drag.flags;
        into.plane &= ~drag.plane;
    } else {
        into.flags |= drag.flags;
        into.plane |= drag.plane;
    }
}

double maskOpacity()
{
    if (const KwModel* model = KwModel::instance())
        return model->statusArray()->maskOpacity();
    return KwStatusArray::kDefaultMaskOpacity;
}

} // namespace

ColourDisplay::ColourDisplay(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Qt then does not erase the background, so paintEvent must cover the whole widget; it does by
    // stretching the plot over rect().
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_Hover);
    if (PersistentOptions* options = PersistentOptions::instance())
        connect(&options->colour(PersistentOptions::ColorWorkspaceHighlight), &KwColor::colorChanged, this,
                &ColourDisplay::highlightColourChanged);
}

QColor ColourDisplay::backgroundColour(int background)
{
    switch (background) {
    case Yellow: return QColor(255, 255, 224);
    case Blue: return QColor(240, 255, 255);
    default: return QColor(240, 240, 240);
    }
}

QColor ColourDisplay::highlightColour()
{
    if (PersistentOptions* options = PersistentOptions::instance())
        return options->colour(PersistentOptions::ColorWorkspaceHighlight).color();
    return PersistentOptions::defaultColour(PersistentOptions::ColorWorkspaceHighlight);
}

// Only marks the bins stale. It neither sets rebuildNeeded_ nor repaints, so the caller has to ask
// for those.
void ColourDisplay::setChannels(int horizontal, int vertical)
{
    if (horizontal == distribution_.horizontalChannel() && vertical == distribution_.verticalChannel())
        return;
    distribution_.setChannels(horizontal, vertical);
    distribution_.setBinsStale(true);
}

// Works on a copy, so a drag can be previewed, added or subtracted, while committed_ stays
// untouched until the release.
ColourDisplay::Selection ColourDisplay::shownSelection() const
{
    Selection shown = committed_;
    combine(shown, drag_, subtracting());
    return shown;
}

// ---- painting ----

void ColourDisplay::paintEvent(QPaintEvent*)
{
    // A pending highlight colour is handed to the status array before anything is drawn. The flag
    // is cleared even when there is no model.
    if (pushHighlightColour_) {
        if (KwModel* model = KwModel::instance())
            model->statusArray()->highlightColourChanged(highlightColour());
        pushHighlightColour_ = false;
    }
    // Done here and not at the request, so several requests between two paints cost one rebuild.
    if (rebuildNeeded_) {
        distribution_.rebuild();
        rebuildNeeded_ = false;
    }
    // One pixel per channel value, whatever the widget's size; this lets paintSelection use values
    // directly as coordinates.
    QPixmap plot(256, 256);
    {
        // The inner scope ends this painter before the pixmap is drawn on the widget.
        QPainter painter(&plot);
        distribution_.render(painter, mode_, backgroundColour(background_));
        paintSelection(painter);
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), plot);
}

void ColourDisplay::paintSelection(QPainter& painter) const
{
    const QColor tint = QColor::fromRgba(
        KwStatusArray::highlightTint(highlightColour(), KwStatusArray::kHighlightFraction, maskOpacity()));
    const Selection shown = shownSelection();
    if (mode_ == HistogramMode) {
        painter.setPen(QPen(tint, 1));
        // The half pixel puts the line in the middle of column i, so it covers that value's
        // column.
        for (int i = 0; i < 256; ++i)
            if (shown.flags[std::size_t(i)])
                painter.drawLine(QPointF(i + 0.5, 0), QPointF(i + 0.5, 256));
        return;
    }
    // The plot's y grows downwards, the vertical values upwards.
    QImage points(256, 256, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; unselected points must be transparent for the plot to
    // show through.
    points.fill(Qt::transparent);
    for (int v = 0; v < 256; ++v) {
        auto* row = reinterpret_cast<QRgb*>(points.scanLine(255 - v));
        for (int h = 0; h < 256; ++h)
            if (shown.bit(h, v))
                row[h] = tint.rgba();
    }
    painter.drawImage(0, 0, points);
}

// ---- selection ----

QPoint ColourDisplay::clamped(const QPoint& p) const
{
    // Allows width() and height() themselves, one past the last pixel, because only they map to
    // value 255.
    return {std::clamp(p.x(), 0, width()), std::clamp(p.y(), 0, height())};
}

// Builds the drag's bits anew from start_ and current_ on each call, so pulling the pointer back
// releases values it had covered.
void ColourDisplay::updateDragSelection()
{
    const int s = distribution_.shift();
    const int w = width();
    const int h = height();
    if (mode_ == HistogramMode) {
        drag_.flags.reset();
        fill(drag_.flags, quantised(rangeToBytes(start_.x(), current_.x(), w), s));
        return;
    }
    drag_.plane.reset();
    ByteRange across = rangeToBytes(start_.x(), current_.x(), w);
    // Widget y grows downwards, so it is taken from the height: at height 256, y = 56 becomes 200
    // and then value 199.
    ByteRange up = rangeToBytes(h - start_.y(), h - current_.y(), h);
    // A drag that came in over an edge runs from that edge to the pointer and takes the full range
    // of the other axis. From the left to x = 64 of 256 it selects horizontal values 0 to 63,
    // before widening, at all vertical values.
    if (!pressedInside_) {
        switch (edgeZone_) {
        case EdgeZone::Left: across = rangeToBytes(0, current_.x(), w); up = kAllValues; break;
        case EdgeZone::Right: across = rangeToBytes(current_.x(), w, w); up = kAllValues; break;
        case EdgeZone::Above: across = kAllValues; up = rangeToBytes(h - current_.y(), h, h); break;
        case EdgeZone::Below: across = kAllValues; up = rangeToBytes(0, h - current_.y(), h); break;
        case EdgeZone::None: break;
        }
    }
    fill(drag_.plane, quantised(across, s), quantised(up, s));
}

// Emptying the drag after the merge leaves shownSelection() as it was, so no new emission is
// needed.
void ColourDisplay::commitDragSelection()
{
    combine(committed_, drag_, subtracting());
    drag_.clear();
}

void ColourDisplay::emitHighlight()
{
    const Selection shown = shownSelection();
    const bool plane = mode_ == PlaneMode;
    // Compares only the bits of the current mode. A changed channel or status set alone does not
    // count as a change; forceNextEmission_ must be set to send it.
    const bool same = plane ? shown.plane == lastEmitted_.plane : shown.flags == lastEmitted_.flags;
    if (same && !forceNextEmission_)
        return;
    const auto horizontal = Dv::colour::channel(distribution_.horizontalChannel());
    const auto statuses = SvPixelStatus::Value(statuses_);
    // Set before the signals, so a slot that asks for it sees the state being announced.
    selectionEmpty_ = plane ? shown.plane.none() : shown.flags.none();
    if (plane)
        emit highlightChanged(planeImage(shown.plane), horizontal, Dv::colour::channel(distribution_.verticalChannel()),
                              statuses);
    else
        emit highlightChanged(flagVector(shown.flags), horizontal, statuses);
    lastEmitted_ = shown;
    forceNextEmission_ = false;
}

// Clears the selections of both modes, then announces it twice: unHighlit first, then an empty
// highlightChanged.
void ColourDisplay::unHighlight()
{
    drag_.clear();
    committed_.clear();
    update();
    emit unHighlit();
    // An already empty selection equals the last one sent and would be skipped without this.
    forceNextEmission_ = true;
    emitHighlight();
}

void ColourDisplay::colourPicked(QColor colour, Qt::KeyboardModifiers modifiers)
{
    dragModifiers_ = modifiers;
    // The modifiers must be exactly Shift or exactly Alt to keep the old selection; both together,
    // or either with another key, start afresh.
    if (modifiers != Qt::ShiftModifier && modifiers != Qt::AltModifier)
        unHighlight();
    const int s = distribution_.shift();
    const QRgb rgb = colour.rgb();
    const int h = colourws::channelValue(distribution_.horizontalChannel(), rgb);
    // A picked colour selects its whole bin: with shift 4, value 100 becomes 96 to 111.
    const ByteRange across = quantised({h, h}, s);
    if (mode_ == HistogramMode) {
        fill(drag_.flags, across);
    } else {
        const int v = colourws::channelValue(distribution_.verticalChannel(), rgb);
        fill(drag_.plane, across, quantised({v, v}, s));
    }
    emitHighlight();
    update();
    commitDragSelection();
}

void ColourDisplay::setColourBits(int bits)
{
    // The new bit count must be set first: requantise reads the shift and the bins per axis from
    // the distribution.
    distribution_.setColourBits(std::clamp(bits, 4, 8));
    distribution_.setBinsStale(true);
    requantise();
    emitHighlight();
    markForRebuild();
}

void ColourDisplay::requantise()
{
    const int s = distribution_.shift();
    if (mode_ == PlaneMode) {
        committed_.plane = requantisedPlane(committed_.plane, distribution_.binsPerAxis());
        return;
    }
    // Every value takes the flag of the first value of its bin.
    const std::bitset<256> old = committed_.flags;
    // With shift 4, values 96 to 111 all take the flag of 96. Going to coarser bins can therefore
    // drop or widen a selection.
    for (int i = 0; i < 256; ++i)
        committed_.flags[std::size_t(i)] = old[std::size_t((i >> s) << s)];
}

void ColourDisplay::statusArrayChanged()
{
    if (distribution_.statusesMask() != 15)
        markForRebuild();
    update();
}

void ColourDisplay::highlightColourChanged(QColor)
{
    update(); // the colour itself is read at paint time
}

// ---- mouse ----

void ColourDisplay::startDrag(Qt::KeyboardModifiers modifiers)
{
    // Other modifiers are masked out, so Ctrl alone counts as none and clears the old selection
    // before the new drag begins.
    dragModifiers_ = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
    if (dragModifiers_ == Qt::NoModifier)
        unHighlight();
    // Without tracking, Qt sends move events only while a button is down.
    setMouseTracking(false);
}

void ColourDisplay::handleMousePress(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    emit clickInColourDisplay();
    startDrag(event->modifiers());
    pressedInside_ = true;
    // Start and current coincide, so a plain click already selects the bin under the pointer.
    start_ = current_ = clamped(event->position().toPoint());
    updateDragSelection();
    update();
    emitHighlight();
    dragging_ = true;
}

void ColourDisplay::handleMouseMove(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The event carries the left button while the application reports none down: the move is
    // treated as a press, and the edge branch below is then skipped.
    if (!dragging_ && QGuiApplication::mouseButtons() == Qt::NoButton)
        handleMousePress(event);
    const QPoint p = clamped(event->position().toPoint());
    if (!pressedInside_ && !dragging_) {
        // An edge drag handed over by the workspace's filter starts from its edge.
        startDrag(event->modifiers());
        start_ = p;
        // Only the coordinate across the edge is snapped; the other stays at the pointer.
        switch (edgeZone_) {
        case EdgeZone::Above: start_.setY(0); break;
        case EdgeZone::Right: start_.setX(width()); break;
        case EdgeZone::Below: start_.setY(height()); break;
        case EdgeZone::Left: start_.setX(0); break;
        case EdgeZone::None: break;
        }
        dragging_ = true;
    }
    if (!dragging_)
        return;
    current_ = p;
    updateDragSelection();
    update();
    emitHighlight();
}

// The release counts where it happened, clamped: an edge drag let go beyond the display
// commits what the pointer's clamped position covers.
void ColourDisplay::handleMouseRelease(QMouseEvent* event)
{
    // A release without a drag commits nothing.
    if (!dragging_)
        return;
    current_ = clamped(event->position().toPoint());
    updateDragSelection();
    emitHighlight();
    update();
    dragging_ = false;
    commitDragSelection();
}

void ColourDisplay::contextMenuEvent(QContextMenuEvent* event)
{
    // The position in this list is also the background value given to backgroundColour and stored
    // in background_, so the order must match its cases.
    static const char* const kTexts[] = {QT_TR_NOOP("Gray background"), QT_TR_NOOP("Yellow background"),
                                         QT_TR_NOOP("Blue background")};
    QMenu menu(this);
    for (int i = 0; i < 3; ++i) {
        QPixmap swatch(16, 16);
        swatch.fill(backgroundColour(i));
        QAction* action = menu.addAction(QIcon(swatch), tr(kTexts[i]));
        action->setCheckable(true);
        action->setChecked(i == background_);
        action->setData(i);
    }
    // Closing the menu without a choice gives null and keeps the background.
    if (QAction* chosen = colourws::runMenu(menu, event->globalPos())) {
        background_ = chosen->data().toInt();
        update();
    }
}
