#pragma once

#include "widgets/KwSubWindow.h"

class EdgeDetectionOptions;

/// The floating "Edge Finding" window: the edge-finding options of the whole image. The
/// panel is disabled until an image arrives.
class ImageEdgeFinder : public KwSubWindow {
    Q_OBJECT
public:
    ImageEdgeFinder(QWidget* parent, QMenu* menu, const QString& shortcutText);
    ~ImageEdgeFinder() override;

    bool isFreeFloating() const override { return false; }
    EdgeDetectionOptions* panel() const { return panel_; }
    /// The panel's answer: object edges may be shown for the image.
    bool showEdgesAllowed() const;

    static QString edgeFindingTitle();

signals:
    void normalModeToggled(bool on);

private:
    EdgeDetectionOptions* panel_;
};
