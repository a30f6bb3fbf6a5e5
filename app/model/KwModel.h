#pragma once

#include "model/DirtyHint.h"
#include "model/ImageRectF.h"
#include "model/KwSession.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>
#include <QVariantMap>

#include <cstdint>
#include <memory>

class QAction;
class QCursor;
struct SvImage;
struct SvImageDescriptor;
struct SvLibrary;
class ArrowTarget;
class WorkspaceWait;
class BlendingStuff;
class ForcedEdge;
class KwBrushing;
class KwTool;
class KwRegion;
class Rectangle;
class KwStatusArray;
class SegmentationStuff;
class TsSourceImage;
struct ProjectSnapshot;
struct ProjectState;

/// The edge-finding values a new engine session publishes, as SvCmdBeginSession copies them.
struct SessionSettings {
    float tolerance = 0.0f; ///< 0..1
    int edgeWidth = 0;
    int contrast = 0;       ///< 0 low, 1 medium, 2 high
    int texture = 0;        ///< 0 fine, 1 medium, 2 coarse
    bool operator==(const SessionSettings&) const = default;
};

/// The process-wide document: the image and its working copy, the workspace resolution
/// divisor, the engine's library and status image, the image's edge-finding scope and blend
/// settings, the Patches and forced edges with the active ones, the tool rectangles and the
/// eight Patch actions. Engine state changes only through queued commands; every change is
/// announced by a signal. GUI thread only.
class KwModel : public QObject {
    Q_OBJECT
public:
    /// Carried with activeRegionChanged.
    enum Permanence : int {
        SetAside = 0,  ///< a stroke outside the active Patch sets it aside for the stroke
        Permanent = 1, ///< every lasting change
        Restored = 2,  ///< the set-aside Patch is active again
    };
    Q_ENUM(Permanence)

    /// The bits of the view tabs (ImageView::ViewTab) the model asks to show.
    enum ViewTab : int { SourceTab = 1, WorkspaceTab = 2, CutoutTab = 4 };

    /// The model, created on first use. A model built directly becomes the instance while
    /// none exists (tests build their own).
    static KwModel* instance();

    KwModel();
    /// Deletes the edge-finding state, the blend settings and the overlay; images, Patches
    /// and forced edges go when the image is closed.
    ~KwModel() override;

    // ---- Images and sessions ----
    TsSourceImage* sourceImage() const { return source_.get(); }
    TsSourceImage* workingImage() const { return working_.get(); }
    /// The Cut-out tab's picture: the working copy's pixmap; while a cut-out holds that back
    /// (made from no pixels the engine is writing) and the working copy still holds the
    /// source's pixels, the source's pixmap, the same picture. Null without an image.
    const QPixmap& cutoutPixmap() const;
    /// The images as shares: a step waiting its turn in the engine queue that reads or
    /// writes an image (a save) keeps one, so no order of closing the document and deleting
    /// the commands frees the pixels under it. Null without an image. The run's own images
    /// (run modes 1 to 3) are shared without being owned: the run deletes them after the
    /// document and the engine thread.
    std::shared_ptr<TsSourceImage> sharedSourceImage() const { return source_; }
    std::shared_ptr<TsSourceImage> sharedWorkingImage() const { return working_; }
    /// Sets the images without any engine work and without taking them (tests).
    void setImages(TsSourceImage* source, TsSourceImage* working);
    /// Takes a restored project's images, without any engine work.
    void adoptImages(std::unique_ptr<TsSourceImage> source, std::unique_ptr<TsSourceImage> working);
    /// A new image (mode 1) or a restored project's (mode 0): takes source (and working, or
    /// a working copy of source), chooses the resolution for a new image, initialises the
    /// engine and opens the session. False, without image, when an image is not valid; the
    /// images given then stay the caller's.
    bool setImage(TsSourceImage* working, int mode, TsSourceImage* source);
    /// Deletes every Patch and forced edge, ends the session and the library. In run mode 0
    /// the images go with the session; in the other modes they stay, belonging to the run.
    bool closeImage();
    /// Cancels the queue and submits the end of every session and of the status image; the
    /// images given (or null) are let go once the main session ended (freed with the last
    /// share), held (pixels the session reads) is released then. A workspace reduction still
    /// running is stopped, not waited for: the end of the session waits for it on the engine
    /// thread and keeps its pixels until then.
    void closeSession(std::shared_ptr<TsSourceImage> source, std::shared_ptr<TsSourceImage> working,
                      std::shared_ptr<void> held = {});
    /// Copies the source's pixels back into the working image; every Patch preview is stale.
    void revertWorkingImage();

    // ---- Project state ----
    /// The document map of a project file: "segImg_", "blendImg_" (image maps),
    /// "statusArray_" (the overlay's status bytes), "imageSmeg_", "imageBlendage_"
    /// ({"bos_": blend settings}), "resolution_", "arrowTargetList" (every Patch, then every
    /// forced edge, each as its ArrowTarget map; targets without a project type left out).
    /// Empty when the images' pixels could not be encoded (out of memory).
    QVariantMap saveState();
    /// The part of the document map that only the GUI thread writes, and shares of the
    /// images: what a project save asked for now writes at its turn.
    ProjectSnapshot projectSnapshot();
    /// The document map of what was asked (the images' pixels and the overlay's statuses
    /// as they are now), without the PNGs of buffer pixels, which
    /// ProjectSnapshot::wholeState adds where the file is written.
    QVariantMap saveState(const ProjectSnapshot& asked) const;
    /// Restores a document map over a closed image: prepareProjectState, then the state.
    int restoreState(const QVariantMap& map);
    /// Restores a prepared state: the divisor (resolutionChanged when it changes; an unusable
    /// one keeps the old), in run mode 0 the images, the status bytes as pending status, the
    /// image's edge finding and blend settings (copied into the objects the model keeps), the
    /// targets in order, each shape bounded to the image (Shape::boundRestored), then
    /// setImage in mode 0, which opens the session. Answers how many stored targets could
    /// not be restored (an unknown type, a shape that Shape::boundRestored refuses, a Patch
    /// whose mask covers no pixel of the workspace, so that its sub-session could not begin).
    int restoreState(ProjectState state);

    /// Workspace coordinates are image coordinates divided by it: 1, 2, 4 or 8.
    int resolutionDivisor() const { return divisor_; }
    void setResolutionDivisor(int divisor);
    /// Divisor for an image of pixelCount pixels: halves until at most 4,000,000 remain,
    /// at most 8. Emits resolutionChanged(old, new) always.
    void chooseResolution(unsigned pixelCount);
    /// A new divisor: with masks present the user is asked first; the session is reopened.
    /// With an image, emits resolutionChanged(old, current) in every case.
    void changeResolution(int divisor);
    /// The source's display image reduced by the divisor, built when missing; null without a
    /// source or when it cannot be built (not tried again once a build failed for want of
    /// memory: the open then fails, see workspaceImageReady).
    QImage workspaceImage();
    /// Starts the source's workspace image on a thread of its own when it is missing (the
    /// canvas and the colour workspace, which wait for workspaceImageReady); false while it is
    /// being built or without a source, true when there is nothing to wait for (built, or
    /// refused).
    bool startWorkspaceImage();
    /// The same, also while a camera photo's workspace image is still being reduced (started
    /// here when missing): then the descriptor is of the pixels on their way and wait says
    /// when they are written (on the engine thread); otherwise wait is empty.
    bool workspaceDescriptor(SvImageDescriptor* descriptor, WorkspaceWait* wait);
    /// The workspace image for the engine (pixel type 1); false without one.
    bool workspaceDescriptor(SvImageDescriptor* descriptor);

    SvLibrary* library() const { return library_; }
    void setLibrary(SvLibrary* library) { library_ = library; }

    // ---- Status image ----
    /// The engine's status image, held by the mask overlay; null when there is none.
    SvImage* statusImage() const;
    /// The overlay adopts the engine's buffer (or none); emits statusImageChanged.
    void setStatusImage(SvImage* image);
    /// The status bytes over the engine's buffer (Indexed8, the engine's row bytes).
    const QImage& statusQImage() const;
    /// The mask overlay.
    KwStatusArray* statusArray() const { return statusArray_.get(); }
    /// The SvPixelStatus bits present after the last command (the overlay's).
    std::uint8_t statusesPresent() const;

    /// The edge-finding scope of the whole image.
    SegmentationStuff* segmentation() const { return segmentation_.get(); }
    /// The image-wide blend settings.
    BlendingStuff* blending() const { return blending_.get(); }
    /// Cancels the scope's analysis that waits or runs.
    void cancelPendingAnalysis(SegmentationStuff& stuff);

    // ---- Strokes, Patches and forced edges ----
    /// The brush strokes; each KwBrushing adds itself when made and removes itself when
    /// destroyed.
    const QList<KwBrushing*>& brushStrokes() const { return brushStrokes_; }
    void addBrushStroke(KwBrushing* stroke) { brushStrokes_.append(stroke); }
    void removeBrushStroke(KwBrushing* stroke) { brushStrokes_.removeOne(stroke); }

    /// The Patches in drawing order (the last drawn on top).
    const QList<KwRegion*>& regions() const { return regions_; }
    bool hasRegion(const KwRegion* region) const;
    void addRegion(KwRegion* region);
    /// Takes the Patch out of the document (deactivated first), repaints its bounds and
    /// ends its sub-session, which deletes it afterwards. Nothing for a Patch not listed.
    void deleteRegion(KwRegion* region);
    /// A Patch or forced edge being destroyed leaves every list and stops being active.
    void forgetTarget(ArrowTarget* target);
    const QList<ForcedEdge*>& forcedEdges() const { return forcedEdges_; }
    void addForcedEdge(ForcedEdge* edge);
    /// Removes the edge (if listed), deactivates and deletes it.
    void deleteForcedEdge(ForcedEdge* edge);
    /// Patches, then forced edges, in drawing order.
    QList<ArrowTarget*> arrowTargets() const;
    void deleteAllArrowTargets();
    /// Every Patch ends its sub-session, every forced edge its own; brush Patches go.
    void endRegionSessions();
    /// Removes every protection mark, then protects every protected Patch again.
    void reapplyProtections();

    KwRegion* activeRegion() const { return activeRegion_; }
    /// Activates region (or none) and answers the one active before. A Patch becomes the
    /// last of the list (drawn on top); one not listed is activated where it is.
    KwRegion* setActiveRegion(KwRegion* region, Permanence permanence);
    ForcedEdge* activeForcedEdge() const { return activeForcedEdge_; }
    void setActiveForcedEdge(ForcedEdge* edge);

    const QList<KwRegion*>& joinCandidates() const { return joinCandidates_; }
    void clearJoinCandidates();

    /// The eight Patch actions, in menu order.
    enum RegionAction : int {
        DeletePatchAction,
        DeleteForcedEdgeAction,
        EraseMaskAction,
        ProtectPatchAction,
        AutoFillKeepAction,
        AutoFillDeleteAction,
        PreviewPatchAction,
        JoinPatchesAction,
        RegionActionCount
    };
    QAction* action(RegionAction which) const { return actions_[which]; }

    /// The view option "Show edges found with current Edge Finding settings" (the main window
    /// keeps it in step with "Show Object &Edges"; the canvas draws the edges while it is on).
    bool showsCurrentEdges() const { return showCurrentEdges_; }
    void setShowsCurrentEdges(bool on) { showCurrentEdges_ = on; }
    /// The scope whose edges the view shows when active is the active Patch (null: none): the
    /// Patch's own when it is analysed separately, else the image's.
    const SegmentationStuff* edgeScope(const KwRegion* active) const;

    // ---- Commands on the image ----
    /// Cleans the classes (bits 2, 4, 8); 0 cleans the last selection.
    void clean(int classes);
    void cleanAll();

    // ---- Tool rectangles ----
    void setPreviewRect(double x1, double y1, double x2, double y2);
    void clearPreviewRect();
    const Rectangle* previewRect() const { return previewRect_.get(); }
    void setZoomRect(double x1, double y1, double x2, double y2);
    void clearZoomRect();
    const Rectangle* zoomRect() const { return zoomRect_.get(); }

    // ---- Queries ----
    /// The status byte under an image point (workspace position truncated toward zero);
    /// 0 outside the status image.
    int statusAt(double x, double y) const;
    /// The workspace colour under an image point (floored), opaque; black without one.
    QColor colourAt(double x, double y);

    /// A new session's values (SvCmdBeginSession): stored, then sessionHasBegun.
    void applySessionSettings(const SessionSettings& settings, KwSession::SettingsPreservation preservation);
    const SessionSettings& sessionSettings() const { return sessionSettings_; }
    KwSession::SettingsPreservation sessionPreservation() const { return sessionPreservation_; }

    /// An image rectangle in workspace pixels and back.
    ImageRectF imageToWorkspaceRect(const ImageRectF& rect) const;
    ImageRectF workspaceToImageRect(const ImageRectF& rect) const;

    /// Asks the tip window to show a rich text (tipTextRequested).
    void showTip(const QString& text) { emit tipTextRequested(text); }

signals:
    void tellImageChanged(const TsSourceImage* image);
    /// The source's workspace image, reduced on a thread of its own, is in (workspaceImage()
    /// answers at once); not emitted when its reduction failed or was stopped. A build that
    /// failed for want of memory closes the image instead, after the "Sorry - could not open
    /// file" box that says so.
    void workspaceImageReady();
    void statusImageChanged(const QImage* image);
    void rectDirty(ImageRectF rect, DirtyHint hint, PatchPreviewWanted wanted);
    void cursorChanged(const QCursor* cursor);
    void activeRegionChanged(KwRegion* region, KwModel::Permanence permanence);
    void resolutionChanged(int oldDivisor, int newDivisor);
    void smegChanged();
    void svVariableChanged(QString name);
    void svUndoStackChanged(std::uint32_t undo, std::uint32_t redo);
    void ownSmegStatusChanged(KwRegion* region);
    void sessionHasBegun();
    void imageBlendRatioChanged(float ratio);
    void protectionChanged(KwRegion* region);
    void imageAnalysisHasBegun();
    void brushSizeSliderMoved();
    /// A tool became current (KwTool::selectToolSlot emits it).
    void toolChanged(KwTool* tool);
    void patchPreviewAvailable(const KwRegion* region);
    void cutoutChanged(QImage image);
    void hintOpacityChanged();
    void showOriginal();
    void changeBackgroundColour();

    // Requests the views, tools and main window take.
    /// Show this view tab (ViewTab).
    void viewTabRequested(int tab);
    /// A new image: the brush size and the Clean tool's strength it suggests.
    void newImageBrushSize(int size);
    void newImageCleanStrength(int strength);
    /// The resolution changed: the brush size scales by oldDivisor / newDivisor.
    void brushSizeRescaled(int oldDivisor, int newDivisor);
    /// Show a text in the tip window.
    void tipTextRequested(QString text);
    /// Disable (false) or enable the main window while the session is reopened.
    void mainWindowEnablingRequested(bool enabled);
    /// The Patch is about to leave the document (a tool drawing it lets go).
    void regionDeleting(KwRegion* region);

public slots:
    void deleteActiveRegionSlot();
    void deleteActiveForcedEdgeSlot();
    void clearMaskInActiveRegionSlot();
    void protectActiveRegionSlot();
    void joinRegionsSlot();
    /// Repaints the whole source image.
    void signalDirtyImageSlot(PatchPreviewWanted wanted);
    void signalDirtyImageSlot();
    void signalDirtyOutputImageSlot();
    void autoFillImageSlot();
    void autoFillImageWithKeepSlot();
    void autoFillWithKeepSlot();
    void autoFillImageWithDeleteSlot();
    void autoFillWithDeleteSlot();
    void testRenderActiveRegionSlot();
    void generateMaskSlot();
    void dirtyRectSlot(ImageRectF rect);
    /// Repaints the active Patch (grown by 2), or the whole image when none is active.
    void repaintActiveRegionSlot();

private slots:
    /// Opens the session over the source at the current divisor; while commands are still
    /// queued or running, first closes the queue and waits for closureComplete.
    void openSession(KwSession::SettingsPreservation preservation);
    void openSession();

private:
    void createActions();
    void updateRegionActions();
    void giveDeleteShortcut(bool toRegion);
    void repaintPair(const ImageRectF& oldBounds, const ImageRectF& newBounds);
    void repaintEdgesIfShown(KwRegion* before, KwRegion* after);
    void endWaitingForClosure();
    void startWorkspaceReduction();
    void workspaceReductionEnded();
    bool failOpenWithoutWorkspace();
    static bool describeWorkspace(const QImage& image, SvImageDescriptor* descriptor);
    int restoreTargets(const QVariantList& targets);
    void replaceRect(std::unique_ptr<Rectangle>& slot, double x1, double y1, double x2, double y2);
    void clearRect(std::unique_ptr<Rectangle>& slot);

    std::shared_ptr<TsSourceImage> source_;
    std::shared_ptr<TsSourceImage> working_;
    int divisor_ = 1;
    QList<KwBrushing*> brushStrokes_;
    QList<KwRegion*> regions_;
    QList<ForcedEdge*> forcedEdges_;
    KwRegion* activeRegion_ = nullptr;
    ForcedEdge* activeForcedEdge_ = nullptr;
    std::unique_ptr<Rectangle> previewRect_;
    std::unique_ptr<Rectangle> zoomRect_;
    QList<KwRegion*> joinCandidates_;
    QAction* actions_[RegionActionCount] = {};
    SvLibrary* library_ = nullptr;
    std::unique_ptr<KwStatusArray> statusArray_;
    std::unique_ptr<BlendingStuff> blending_;
    std::unique_ptr<SegmentationStuff> segmentation_;
    SessionSettings sessionSettings_;
    KwSession::SettingsPreservation sessionPreservation_ = KwSession::ResetSettings;
    bool showCurrentEdges_ = false;
    QMetaObject::Connection closureConnection_;
    bool waitingForClosure_ = false;
};
