#pragma once

#include "model/DirtyHint.h"
#include "model/ImageRectF.h"
#include "model/KwSession.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>

struct SvImage;
struct SvImageDescriptor;
struct SvLibrary;
class KwBrushing;
class KwRegion;
class KwStatusArray;
class SegmentationStuff;
class TsSourceImage;

/// The edge-finding values a new engine session publishes, as SvCmdBeginSession copies them.
struct SessionSettings {
    float tolerance = 0.0f; ///< 0..1
    int edgeWidth = 0;
    int contrast = 0;       ///< 0 low, 1 medium, 2 high
    int texture = 0;        ///< 0 fine, 1 medium, 2 coarse
    bool operator==(const SessionSettings&) const = default;
};

/// The process-wide document: the image and its working copy, the workspace resolution
/// divisor, the engine's library and status image, the image's edge-finding scope and the
/// Patches. Engine state changes only through queued commands; GUI thread only.
class KwModel : public QObject {
    Q_OBJECT
public:
    /// The model, created on first use. A model built directly becomes the instance while
    /// none exists (tests build their own).
    static KwModel* instance();

    KwModel();
    ~KwModel() override;

    // Images. The model does not own them: the command ending the session frees them.
    TsSourceImage* sourceImage() const { return source_; }
    TsSourceImage* workingImage() const { return working_; }
    void setImages(TsSourceImage* source, TsSourceImage* working);

    /// Workspace coordinates are image coordinates divided by it: 1, 2, 4 or 8.
    int resolutionDivisor() const { return divisor_; }
    void setResolutionDivisor(int divisor);
    /// The source's display image reduced by the divisor, built when missing; null without a
    /// source or when it cannot be built.
    QImage workspaceImage();
    /// The workspace image for the engine (pixel type 1); false without one.
    bool workspaceDescriptor(SvImageDescriptor* descriptor);

    SvLibrary* library() const { return library_; }
    void setLibrary(SvLibrary* library) { library_ = library; }

    /// The engine's status image, held by the mask overlay; null when there is none.
    SvImage* statusImage() const;
    /// The overlay adopts the engine's buffer (or none); emits statusImageChanged.
    void setStatusImage(SvImage* image);
    /// The status bytes over the engine's buffer (Indexed8, the engine's row bytes).
    const QImage& statusQImage() const;
    /// The mask overlay.
    KwStatusArray* statusArray() const { return statusArray_.get(); }

    /// The edge-finding scope of the whole image.
    SegmentationStuff* segmentation() const { return segmentation_.get(); }

    /// The brush strokes; each KwBrushing adds itself when made and removes itself when
    /// destroyed.
    const QList<KwBrushing*>& brushStrokes() const { return brushStrokes_; }
    void addBrushStroke(KwBrushing* stroke) { brushStrokes_.append(stroke); }
    void removeBrushStroke(KwBrushing* stroke) { brushStrokes_.removeOne(stroke); }

    /// The Patches in drawing order (the last drawn on top).
    const QList<KwRegion*>& regions() const { return regions_; }
    bool hasRegion(const KwRegion* region) const;
    void addRegion(KwRegion* region);
    /// Takes the Patch out of the document, repaints its bounds and ends its sub-session,
    /// which deletes it afterwards. Nothing for a Patch not listed.
    void deleteRegion(KwRegion* region);

    /// A new session's values (SvCmdBeginSession): stored, then sessionHasBegun.
    void applySessionSettings(const SessionSettings& settings, KwSession::SettingsPreservation preservation);
    const SessionSettings& sessionSettings() const { return sessionSettings_; }
    KwSession::SettingsPreservation sessionPreservation() const { return sessionPreservation_; }

    /// An image rectangle in workspace pixels and back.
    ImageRectF imageToWorkspaceRect(const ImageRectF& rect) const;
    ImageRectF workspaceToImageRect(const ImageRectF& rect) const;

signals:
    void tellImageChanged(const TsSourceImage* image);
    void statusImageChanged(const QImage* image);
    void rectDirty(ImageRectF rect, DirtyHint hint, PatchPreviewWanted wanted);
    void svUndoStackChanged(std::uint32_t undo, std::uint32_t redo);
    void sessionHasBegun();
    void smegChanged();
    void imageAnalysisHasBegun();

public slots:
    /// Repaints the whole source image.
    void signalDirtyImageSlot(PatchPreviewWanted wanted);
    void signalDirtyImageSlot();
    void dirtyRectSlot(ImageRectF rect);

private:
    TsSourceImage* source_ = nullptr;
    TsSourceImage* working_ = nullptr;
    int divisor_ = 1;
    QList<KwBrushing*> brushStrokes_;
    QList<KwRegion*> regions_;
    SvLibrary* library_ = nullptr;
    std::unique_ptr<KwStatusArray> statusArray_;
    std::unique_ptr<SegmentationStuff> segmentation_;
    SessionSettings sessionSettings_;
    KwSession::SettingsPreservation sessionPreservation_ = KwSession::ResetSettings;
};
