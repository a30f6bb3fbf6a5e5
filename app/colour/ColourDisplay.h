#pragma once

#include "colour/ColourDistribution.h"
#include "model/KwStatusArray.h"

#include <colourSpace/Channel.h>

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>

#include <bitset>
#include <cstdint>
#include <vector>

/// Where an edge drag of the colour display starts, as the workspace's event filter finds
/// it around the display.
enum class EdgeZone : int { Above = 0, Right = 1, Below = 2, Left = 3, None = 4 };

/// The colour workspace's plot: the colour distribution as a histogram over one channel or
/// a plane over two, with the selection drawn over it in the highlight colour. Drags select
/// ranges of channel values (Shift adds, Alt alone subtracts, anything else replaces), edge
/// drags started by the workspace's filter select from an edge, and the sampler tool's
/// colours select their bins. Every change of the shown selection is announced once, for
/// the mask overlay to highlight the matching pixels.
///
/// Selections are channel values 0..255: 256 flags over the horizontal channel, or 256 x 256
/// bits in which (x, y) stands for horizontal value x and vertical value y (y = 0 the lowest
/// vertical value, drawn at the bottom). GUI thread.
class ColourDisplay : public QFrame {
    Q_OBJECT
public:
    enum Mode { HistogramMode = 0, PlaneMode = 1 };
    enum Background { Gray = 0, Yellow = 1, Blue = 2 };

    /// The flags and the bits of one selection; the bits are indexed v * 256 + h.
    struct Selection {
        std::bitset<256> flags;
        std::bitset<256 * 256> plane;

        bool bit(int h, int v) const { return plane[std::size_t(v) * 256 + std::size_t(h)]; }
        void clear()
        {
            flags.reset();
            plane.reset();
        }
    };

    explicit ColourDisplay(QWidget* parent = nullptr);

    ColourDistribution& distribution() { return distribution_; }
    const ColourDistribution& distribution() const { return distribution_; }

    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode == PlaneMode ? PlaneMode : HistogramMode; }
    /// The distribution's channels; its bins become stale when either changes.
    void setChannels(int horizontal, int vertical);
    /// The statuses sent with the highlight (15 at start).
    void setStatusesMask(std::uint8_t statuses) { statuses_ = statuses; }
    std::uint8_t statusesMask() const { return statuses_; }
    /// The bins are rebuilt at the next paint.
    void markForRebuild() { rebuildNeeded_ = true; }
    bool rebuildNeeded() const { return rebuildNeeded_; }
    /// 4..8 bits per axis from the resolution slider: the bins become stale, the committed
    /// selection is re-quantised to the new bins and emitted, the bins rebuilt at the next paint.
    void setColourBits(int bits);
    /// Announces the shown selection unless it equals the last one announced (or forced).
    void emitHighlight();
    void setForceNextEmission(bool force) { forceNextEmission_ = force; }
    bool selectionEmpty() const { return selectionEmpty_; }

    /// Written by the workspace's event filter when it starts an edge drag.
    void setEdgeZone(EdgeZone zone) { edgeZone_ = zone; }
    EdgeZone edgeZone() const { return edgeZone_; }
    void setPressedInside(bool inside) { pressedInside_ = inside; }
    bool pressedInside() const { return pressedInside_; }
    bool dragging() const { return dragging_; }

    int background() const { return background_; }
    static QColor backgroundColour(int background);

    /// What the plot shows: with Alt alone the committed selection less the drag, else both.
    Selection shownSelection() const;

    /// The mouse handlers, also for the events the workspace's filter hands over.
    void handleMousePress(QMouseEvent* event);
    void handleMouseMove(QMouseEvent* event);
    void handleMouseRelease(QMouseEvent* event);

    QSize sizeHint() const override { return {256, 256}; }

signals:
    void paintMode(); // declared for the workspace's wiring; never emitted
    void clickInColourDisplay();
    void highlightChanged(const std::vector<bool>& selected, Dv::colour::channel channel,
                          SvPixelStatus::Value statuses);
    void highlightChanged(QImage selection, Dv::colour::channel horizontal, Dv::colour::channel vertical,
                          SvPixelStatus::Value statuses);
    void unHighlit();

public slots:
    /// A colour from the sampler tool: exactly Shift adds its bin, exactly Alt removes it,
    /// anything else replaces the selection by it.
    void colourPicked(QColor colour, Qt::KeyboardModifiers modifiers);
    /// Clears both selections and always announces the empty one.
    void unHighlight();
    void statusArrayChanged();
    void highlightColourChanged(QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { handleMousePress(event); }
    void mouseMoveEvent(QMouseEvent* event) override { handleMouseMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { handleMouseRelease(event); }
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startDrag(Qt::KeyboardModifiers modifiers);
    bool subtracting() const { return dragModifiers_ == Qt::AltModifier; }
    QPoint clamped(const QPoint& p) const;
    void updateDragSelection();
    void commitDragSelection();
    void requantise();
    static QColor highlightColour();
    void paintSelection(QPainter& painter) const;

    ColourDistribution distribution_;
    int mode_ = HistogramMode;
    Selection drag_;
    Selection committed_;
    Selection lastEmitted_;
    bool forceNextEmission_ = false;
    bool selectionEmpty_ = true;
    bool rebuildNeeded_ = false;
    bool pushHighlightColour_ = true;
    std::uint8_t statuses_ = 15;
    bool dragging_ = false;
    bool pressedInside_ = false;
    QPoint start_;
    QPoint current_;
    EdgeZone edgeZone_ = EdgeZone::None;
    Qt::KeyboardModifiers dragModifiers_;
    int background_ = Gray;
};
