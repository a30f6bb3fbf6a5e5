#pragma once
// The canvas: shows the document's image at a zoom inside the workspace scroll area, turns
// mouse events into image coordinates for the current tool and takes drops.

#include "model/DirtyHint.h"
#include "model/ImageRectF.h"

#include <QRect>
#include <QWidget>

#include <functional>

class KwTool;

class KwZoomWidget : public QWidget {
    Q_OBJECT
public:
    KwZoomWidget();

    /// The beep of a press no tool takes; QApplication::beep unless replaced (tests).
    static void setBeepHook(std::function<void()> beep);

    void setZoom(bool absolute, double factor);
    void fitToSize(QSizeF target);
    double zoom() const { return zoom_; }
    QSize zoomedImageSize() const;
    QSize sizeHint() const override;
    void layoutImageRect();
    QRect imageRect() const { return imageRect_; }
    int viewTabIndex() const { return viewTabIndex_; }

public slots:
    void imageChangedSlot();
    void rectDirtySlot(ImageRectF const& rect, DirtyHint hint, PatchPreviewWanted wanted);
    void toolChangedSlot(KwTool* tool);
    void viewTabChangedSlot(int tab);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using ToolCall = void (KwTool::*)(QMouseEvent*, double, double);
    void forwardMouse(QMouseEvent* event, ToolCall call, bool press);
    QSize displayImageSize() const;

    double zoom_ = 1.0;
    QRect imageRect_;
    QPoint brushPos_;
    bool brushPosValid_ = false;
    int viewTabIndex_ = -1;
};
