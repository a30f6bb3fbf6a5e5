/*
 * Draws a stack of overlapping background swatches and lets clicks edit or reorder them. The order
 * of backgrounds_ decides what is active: index 0 supplies the brush, is painted last and takes
 * the colour edits. swatchRect derives the geometry from the widget's size for both painting and
 * hit testing, so the two agree. Edits and rotations end in a repaint and activeBrushChanged,
 * which carries no brush itself.
 */
#include "BackgroundPicker.h"

#include "support/CursorFromBitmaps.h"
#include "canvas/MouseClickFilter.h"
#include "support/HelpLinks.h"
#include "support/KwColor.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

std::unique_ptr<BackgroundPicker::Background> makeBackground(const QString& key, const QString& description,
                                                             const QColor& colour, const QString& pixmapPath)
{
    auto entry = std::make_unique<BackgroundPicker::Background>();
    entry->colour = std::make_unique<KwColor>(key, description, 1, colour);
    if (!pixmapPath.isEmpty())
        entry->pixmap = QPixmap(pixmapPath);
    return entry;
}

const QPixmap& swapArrow()
{
    static const QPixmap arrow(QStringLiteral(":images/background_swap.png"));
    return arrow;
}

// Strictly inside: a point on the swatch's edge does not count.
bool strictlyInside(const QRect& r, QPoint p)
{
    return p.x() > r.left() && p.x() < r.right() && p.y() > r.top() && p.y() < r.bottom();
}

} // namespace

BackgroundPicker::BackgroundPicker()
{
    // Comes before the first pixmap path is loaded below. A pixmap that fails to load is null, and
    // brushAt would then paint the plain colour.
    initPanelResources();
    backgrounds_.push_back(makeBackground(QStringLiteral("BackgroundPicker/Primary Background"),
                                          tr("Primary Background"), QColor(0, 0, 255, 255), QString()));
    backgrounds_.push_back(makeBackground(QStringLiteral("BackgroundPicker/Secondary Background"),
                                          tr("Secondary Background"), QColor(160, 160, 164, 255),
                                          QStringLiteral(":images/background_checker.png")));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    auto* filter = new MouseClickFilter(this);
    installEventFilter(filter);
    connect(filter, &MouseClickFilter::singleClick, this, &BackgroundPicker::singleClickEvent);
    connect(filter, &MouseClickFilter::doubleClick, this, &BackgroundPicker::doubleClickEvent);

    setToolTip(tr("Select the background color"));
    setWhatsThis(tr("<p><b>Background Picker</b></p><p>Choose the color of the background for areas under the "
                    "delete mask which will appear as background in the <b>Cut-out view</b> or in a <b>Preview "
                    "Cut-out</b>.</p><p>You can choose a color by clicking the colored square towards the bottom "
                    "of the tool palette. Alternatively you can swap back and forth to a checkerboard background "
                    "using the swap arrow.</p>")
                 + learnMoreLink(QStringLiteral("4-Tessaro_Tools/About_Tessaro_Tools.htm")));
}

// Defined here, where KwColor is a complete type, because the header only declares it and the
// unique_ptr has to delete it.
BackgroundPicker::~BackgroundPicker() = default;

QBrush BackgroundPicker::brushAt(int i) const
{
    // at() throws for an index out of range; a negative i turns into a huge unsigned one and
    // throws too.
    const Background& entry = *backgrounds_.at(std::size_t(i));
    if (entry.pixmap.isNull())
        return QBrush(entry.colour->color());
    QBrush brush(entry.colour->color());
    brush.setTexture(entry.pixmap);
    return brush;
}

QBrush BackgroundPicker::activeBackground() const
{
    return brushAt(0);
}

QRect BackgroundPicker::swatchRect(int i) const
{
    // Two swatches span three cells. At 80 x 50 the cells could be 26 wide but only 16 high, so s
    // is 16 and dx is 5 to centre the stack; swatch 0 runs from (5, 0) to (37, 32) and swatch 1
    // from (21, 16) to (53, 48).
    const double f = 1.0 / double(backgrounds_.size() + 1);
    const int a = int(std::round((width() - 2) * f));
    const int b = int(std::round((height() - 2) * f));
    const int s = std::min(a, b);
    const int dx = b < a ? (a - b) / 2 : 0;
    const int dy = a < b ? (b - a) / 2 : 0;
    const QPoint topLeft(dx + i * s, dy + i * s);
    return QRect(topLeft, topLeft + QPoint(2 * s, 2 * s));
}

QSize BackgroundPicker::minimumSizeHint() const
{
    // The inverse of swatchRect for a cell of 16: two entries give a side of 50, and (50 - 2) / 3
    // is 16 again.
    const int side = 16 * int(backgrounds_.size() + 1) + 2;
    return {side, side};
}

void BackgroundPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int last = int(backgrounds_.size()) - 1;
    const QPixmap& arrow = swapArrow();
    painter.drawPixmap(swatchRect(last).right() - arrow.width(), swatchRect(0).top(), arrow);
    // Back to front, so the front swatch covers the overlap; the white fill stays visible as a
    // one-pixel frame.
    for (int i = last; i >= 0; --i) {
        const QRect r = swatchRect(i);
        painter.fillRect(r, Qt::white);
        painter.fillRect(r.adjusted(1, 1, -1, -1), brushAt(i));
    }
}

void BackgroundPicker::rotate()
{
    // Through reverse iterators the last entry moves to the front and the others shift back by
    // one: a, b, c becomes c, a, b. With two entries this is a swap.
    std::rotate(backgrounds_.rbegin(), backgrounds_.rbegin() + 1, backgrounds_.rend());
    update();
    emit activeBrushChanged();
}

void BackgroundPicker::singleClickEvent(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    for (int i = 0; i < int(backgrounds_.size()); ++i) {
        if (strictlyInside(swatchRect(i), p)) {
            // Whichever swatch was hit, the front entry's colour is the one edited.
            QMetaObject::invokeMethod(backgrounds_.front()->colour.get(), "changeColorSlot");
            update();
            emit activeBrushChanged();
            return;
        }
    }
    // Reached only when no swatch was hit, edges included. At 50 x 50 a click at (40, 5) rotates,
    // while one at (5, 40) does nothing.
    if (p.x() > width() / 2 && p.y() < height())
        rotate();
}

void BackgroundPicker::doubleClickEvent(const QMouseEvent*)
{
    rotate();
}
