#pragma once

#include "widgets/KwSubWindow.h"

class CommonBlendOptsWidget;

/// "Edge Blending" (F8): the image-wide blend mask width and Intelligent Blending.
class ImageBlendingWindow : public KwSubWindow {
    Q_OBJECT
public:
    ImageBlendingWindow(QWidget* parent, QMenu* menu, const QString& shortcutText = QStringLiteral("F8"));
    ~ImageBlendingWindow() override;

    /// The window's title, tr("Edge Blending") in this class's context.
    static QString edgeBlendingTitle();

    bool isFreeFloating() const override { return false; }
    CommonBlendOptsWidget* panel() const { return panel_; }

private:
    CommonBlendOptsWidget* panel_;
};
