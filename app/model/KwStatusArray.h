#pragma once

#include "engine/EngineTypes.h"
#include "model/StatusChange.h"

#include <colourSpace/Channel.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QVariant>

#include <memory>
#include <vector>

class KwColor;
class KwModel;
class PixelState;
class HighlightThread;
class Set1DThread;
class Set2DThread;

/// The application's view of the engine's status image (one status byte per workspace
/// pixel): a wrapper over the engine's own buffer, an overlay copy whose colour table shows
/// Keep, Delete, Blend and protection in the workspace colours at the mask opacity and its
/// premultiplied display for painting (both updated only where a command changed pixels),
/// the set of statuses present, a status image waiting to be written into the engine, and
/// the colour workspace's highlight image.
///
/// The engine thread writes its buffer while a command executes, so the wrapper's bytes are
/// read only in statusImageUpdated (a command's hasFinished, the engine idle) and written
/// only in markPreviewedPatch (a command's prepare, the engine idle) and clearPreviewMarks
/// (its hasFinished); every other reader
/// (colours, statusAt, trimap) reads the overlay copy. The wrapper is never shared: a
/// shared QImage detaches on setColorTable and would leave the engine's bytes.
/// GUI thread.
class KwStatusArray : public QObject {
    Q_OBJECT
public:
    /// Colour-table entries set by setColours.
    static constexpr double kHighlightFraction = 0.85;
    static constexpr double kDefaultMaskOpacity = 0.5;

    /// model receives the repaint requests and the pending status command.
    explicit KwStatusArray(KwModel* model);
    ~KwStatusArray() override;

    /// Adopts the engine's status image (or none): makes the wrapper and the highlight
    /// image, the colours, submits a pending status image, then statusImageUpdated. Without
    /// an image the wrapper, overlay and highlight image become null.
    void setEngineImage(SvImage* image);
    SvImage* engineImage() const { return engineImage_; }

    /// Indexed8 over the engine buffer (the engine's width, height and row bytes); null
    /// without an engine image. Read its bytes only while the engine is idle.
    const QImage& statusImage() const { return statusImage_; }
    /// A copy of the status image with the colour table, brought up to date after every
    /// change (only inside the changed pixels: a copy someone holds keeps its own bytes).
    const QImage& overlayImage() const { return overlay_; }
    /// The overlay as painted: premultiplied ARGB32, each pixel its status byte's colour,
    /// exactly the overlay converted to that format. Brought up to date where the overlay
    /// changed since the last call (everywhere after new colours or a new status image).
    /// Null without an overlay. GUI thread.
    const QImage& overlayDisplay();
    /// Mono, the status image's size: 0 transparent, 1 the highlight tint.
    const QImage& highlightImage() const { return highlight_; }

    /// The status bits present: Unassigned, Keep, Delete and Complex are exact, higher bits
    /// only as far as the scan went.
    SvPixelStatus::Value statusesPresent() const { return SvPixelStatus::Value(statusesPresent_); }

    /// After a command that may have changed the engine's statuses (engine idle): the
    /// statuses present (statusesPresentChanged when they differ), the overlay copy brought
    /// up to date inside changed (status pixels; the engine's dirty rectangles of the
    /// command, StatusChange), statusChanged. Without changed, everywhere.
    void statusImageUpdated();
    void statusImageUpdated(const QRect& changed);
    /// The same for the pixels a command's engine calls changed.
    void statusImageUpdated(const StatusChange& change) { statusImageUpdated(change.within(statusImage_.size())); }

    /// A restored project's statuses: written into the engine (SvCmdSetStatus) now when the
    /// engine status image exists, else when it arrives.
    void setPendingStatus(const QImage& image);
    const QImage& pendingStatus() const { return pending_; }

    /// The overlay's status byte at a workspace pixel; 0 outside the image or without one.
    int statusAt(int x, int y) const;

    /// The trimap: a copy of the overlay whose table is opaque grey, white only for the byte
    /// exactly Keep (2) and black only for exactly Delete (4).
    QImage trimap() const;

    /// Before a cut-out, for one Patch: when its last preview still holds (neither its blend
    /// settings nor the statuses under its mask changed), every engine status pixel under a
    /// non-zero pixel of mask (placed by its offset, workspace pixels) gets bit 64. Call
    /// from a command's prepare (engine idle). Answers whether the pixels were marked.
    bool markPreviewedPatch(const QImage& mask, const PixelState& preview, const QVariant& blendSettings);
    /// After that cut-out (engine idle, before statusImageUpdated): takes bit 64 off every
    /// pixel markPreviewedPatch marked. The engine clears it only inside its run's work
    /// box, and outside a cut-out the bit must not be there (the trimap, project files).
    void clearPreviewMarks();

    /// Mask opacity as a fraction 0..1 (0.5 until the view options drive it).
    double maskOpacity() const { return maskOpacity_; }
    void setMaskOpacity(double opacity);

    /// c with alpha a = f + m x (1 - f) (m the mask opacity), saturation x sqrt(a), hue and
    /// value kept, as an unpremultiplied ARGB value.
    static QRgb highlightTint(const QColor& c, double f, double maskOpacity);
    /// The overlay's colour table for the class colours keep, delete, blend, protection.
    static QList<QRgb> overlayColourTable(const QColor& keep, const QColor& del, const QColor& blend,
                                          const QColor& protection, double maskOpacity);

signals:
    void statusChanged();
    void statusesPresentChanged(SvPixelStatus::Value present);

public slots:
    /// The mask opacity slider: percent 0..100.
    void opacityChanged(int percent);
    void highlightColourChanged(QColor colour);
    /// The colour workspace's selection: 256 flags over one channel, or a 256 x 256 Mono
    /// image over two. Stops both threads, then computes the highlight of the workspace
    /// pixels whose status shares a bit with statuses on a worker; the highlight image
    /// changes when the run completes.
    void highlightChanged(const std::vector<bool>& selected, Dv::colour::channel channel,
                          SvPixelStatus::Value statuses);
    void highlightChanged(QImage selection, Dv::colour::channel horizontal, Dv::colour::channel vertical,
                          SvPixelStatus::Value statuses);
    /// Clears the highlight.
    void unHighlight();

private slots:
    void setColours();
    void threadFinished(quint64 run);

private:
    void stopHighlightThreads();
    void startHighlight(HighlightThread& thread, SvPixelStatus::Value statuses);
    void connectColours();
    void wrapEngineImage();
    void setHighlightTint();
    void takeOverlayCopy();
    void copyIntoOverlay(const QRect& area);
    void convertIntoDisplay(const QRect& area);

    KwModel* model_;
    SvImage* engineImage_ = nullptr;
    QImage statusImage_;
    QImage overlay_;
    QImage display_;         // overlayDisplay()
    QRect displayPending_;   // overlay pixels display_ does not show yet
    QList<QRgb> premultiplied_; // colourTable_ as the toolkit premultiplies it
    QImage pending_;
    quint8 statusesPresent_ = 0;
    QRect previewMarks_; // what markPreviewedPatch marked since the last clearPreviewMarks
    QImage highlight_;
    QColor highlightColour_;
    QList<QRgb> colourTable_;
    double maskOpacity_ = kDefaultMaskOpacity;
    std::unique_ptr<Set1DThread> set1D_;
    std::unique_ptr<Set2DThread> set2D_;
    HighlightThread* running_ = nullptr; // the run whose result is still wanted
    QPointer<KwColor> connectedKeepColour_; // the colours connected (they die with their options)
};
