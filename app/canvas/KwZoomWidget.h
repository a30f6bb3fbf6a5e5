#pragma once
// The canvas: shows the document's image at a zoom inside the workspace scroll area, turns
// mouse events into image coordinates for the current tool, keeps the brush outline and
// cursor up to date, holds the clip region of a Patch preview, offers the Workspace tab's
// right-click menu and takes drops. Its paint layers are in KwZoomWidgetPaint.cpp.

#include "model/DirtyHint.h"
#include "model/ImageRectF.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

class KwRegion;
class KwTool;
class QAction;
class QPainter;
class QPaintEvent;
class TsSourceImage;

class KwZoomWidget : public QWidget {
    Q_OBJECT
public:
    KwZoomWidget();
    ~KwZoomWidget() override;

    void setZoom(bool absolute, double factor);
    void fitToSize(QSizeF target);
    double zoom() const { return zoom_; }
    QSize zoomedImageSize() const;
    QSize sizeHint() const override;
    void layoutImageRect();
    QRect imageRect() const { return imageRect_; }
    int viewTabIndex() const { return viewTabIndex_; }

    /// The pointer relative to the image origin (a held screen position mapped back).
    QPoint brushPosition() const;
    bool brushPositionValid() const { return brushPosValid_; }
    /// The brush-size preview: the pointer is taken to be at pos (relative to the origin).
    void setBrushPosition(QPoint pos);
    /// Repaints the old and new outline areas and sets the brush cursors.
    void updateBrushOutline();
    /// The widget area of the outline last painted; invalid when none shows.
    QRect outlineRect() const { return outlineRect_; }
    /// Drops the Patch preview.
    void clearPreview();
    /// Restores the mask view: drops the Patch preview and the preview rectangle. A click on
    /// the image, another tool, leaving the Workspace tab, and undo and redo end a preview.
    void endPreview();
    /// The clip region of the Patch preview, image coordinates; empty when none.
    const QRegion& previewRegion() const { return previewRegion_; }
    const KwRegion* previewOwner() const;
    /// The hidden "wash" action (Shift+F6) that tints every repainted area; made on first paint.
    QAction* washAction() const { return wash_; }

    /// The cross cursor of a brush outside the canvas: 32 × 32, hot spot (8, 8), four
    /// one-pixel arms 4 to 8 pixels from it in colour; transparent elsewhere.
    static QPixmap crossCursorPixmap(const QColor& colour);

signals:
    void activateArrowTargetAt(ImagePointF point);

public slots:
    void imageChangedSlot();
    void rectDirtySlot(ImageRectF const& rect, DirtyHint hint, PatchPreviewWanted wanted);
    void toolChangedSlot(KwTool* tool);
    void cursorChangedSlot(const QCursor* cursor);
    void viewTabChangedSlot(int tab);
    void patchPreviewAvailableSlot(const KwRegion* region);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// One paint event's painter and the coordinate frames of its layers.
    struct CanvasPainter {
        CanvasPainter(KwZoomWidget* canvas, QPaintEvent* event);
        QPainter& p() { return *painter; }

        std::unique_ptr<QPainter> painter;
        TsSourceImage* source = nullptr;
        KwZoomWidget* canvas = nullptr;
        QTransform imageMatrix;     ///< image → widget
        QTransform inverseMatrix;   ///< widget → image
        QTransform workspaceMatrix; ///< workspace → widget
        QRectF exposed;             ///< the event's rectangle in image coordinates
        QRectF visible;             ///< its part over the image, snapped to workspace pixels
        double divisor = 1.0;
    };

    using ToolCall = void (KwTool::*)(QMouseEvent*, double, double);
    void forwardMouse(QMouseEvent* event, ToolCall call, bool press);
    /// The release that ends a left click without a drag (after the tool's drag update).
    static bool isClickEnd(const KwTool& tool, const QMouseEvent* event);
    QSize displayImageSize() const;
    double workspaceScale() const;
    bool showsBrushOutline() const;
    QRect currentOutlineArea() const;

    void paintImage(CanvasPainter& cp, QPaintEvent* event);
    void drawBaseLayer(CanvasPainter& cp);
    void drawMaskOverlay(CanvasPainter& cp);
    void drawColourHighlight(CanvasPainter& cp);
    void drawObjectEdges(CanvasPainter& cp);
    void drawPatchPreview(CanvasPainter& cp);
    void drawArrowTargets(CanvasPainter& cp);
    void drawStrokes(CanvasPainter& cp);
    void drawBrushOutline(CanvasPainter& cp);
    void drawZoomRect(CanvasPainter& cp);
    void drawRectPreview(CanvasPainter& cp);
    void drawWash(CanvasPainter& cp, QPaintEvent* event);
    void drawCutoutInto(CanvasPainter& cp, const QRectF& r);
    void drawWorkspaceLayer(CanvasPainter& cp, const QPixmap& pixmap);
    void drawWorkspaceLayer(CanvasPainter& cp, const QImage& image);
    void ensureWashAction();

    double zoom_ = 1.0;
    QRect imageRect_;
    QPoint brushPos_;
    bool brushPosIsGlobal_ = false;
    bool brushPosValid_ = false;
    double lastPressure_ = -1.0;
    QRect outlineRect_;
    // The view tabs' places in viewTabIndex_: source, workspace, cut-out.
    static constexpr int kSourceIndex = 0;
    static constexpr int kWorkspaceIndex = 1;
    static constexpr int kCutoutIndex = 2;
    int viewTabIndex_ = -1;
    QRegion previewRegion_;
    QPointer<KwRegion> previewOwner_;
    QAction* wash_ = nullptr;
};
