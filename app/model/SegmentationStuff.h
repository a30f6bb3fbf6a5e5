#pragma once

#include "engine/SorvaneCommand.h"
#include "model/EDOs.h"
#include "model/ShapeOutline.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

struct SvSession;
class KwModel;
class KwRegion;

/// The edge-finding scope of the whole image (no owner) or of one Patch: its engine
/// sessions, whether it is analysed (for a Patch: separately), the analysis request that
/// waits or runs, the edges found and the four edge-finding options. The session is where
/// the scope's edits happen; the analysis session holds its segmentation. For the image both
/// are the main session; for a Patch the sub-session and, when analysed separately, a second
/// one. GUI thread.
class SegmentationStuff : public QObject {
    Q_OBJECT
public:
    /// With an owner the options start as a copy of the image's, current values set back to
    /// the applied ones; without, at their initial values.
    explicit SegmentationStuff(KwRegion* owner = nullptr);
    /// Restores a scope from its project map ("isChecked_", "edos_"); a missing key reads as
    /// its default. No sessions.
    SegmentationStuff(const QVariantMap& map, KwRegion* owner);
    ~SegmentationStuff() override;

    QVariantMap toVariant() const;

    KwRegion* owner() const { return owner_; }
    /// The owner's model, or the process-wide one for the image's scope.
    KwModel* model() const;

    EDOs& options() { return options_; }
    const EDOs& options() const { return options_; }

    SvSession* session() const { return session_; }
    /// Without owner the analysis session follows the session (and the outlines with it).
    void setSession(SvSession* session);
    SvSession* analysisSession() const { return analysisSession_; }
    /// Stores the handle and rebuilds the outlines and the segmentation flag from it.
    void setAnalysisSession(SvSession* session);

    /// For a Patch "Analyze Patch Separately"; for the image set when an image is set.
    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }

    /// The analysis session exists and reported a segmentation when it was last read (in a
    /// command step: setAnalysisSession, refreshOutlines). The session record itself is
    /// written by a running analysis, so the window keeps this copy.
    bool hasSegmentation() const { return analysisSession_ && segmented_; }

    /// The edges found, in image coordinates; empty until an analysis session publishes edges.
    const ShapeOutline& edgeOutlines() const { return edgeOutlines_; }
    /// Empties the outlines (an analysis is about to replace them).
    void clearEdgeOutlines();
    /// Rebuilds the outlines and the segmentation flag from the analysis session and
    /// repaints (dropping the canvas's Patch preview). In a command step only: it reads the
    /// session record, which the engine writes while a command runs.
    void refreshOutlines();

    /// The analysis command submitted last, null when none waits or runs (it clears itself
    /// when the command is deleted).
    SorvaneCommand* pendingAnalysis() const { return pendingAnalysis_; }

    /// Apply: the current option values become the applied ones, an earlier request still
    /// waiting or running is cancelled, and a new analysis is submitted. panel (the edge
    /// finding options, or null) has its setEnablednessOfButtons() slot run now and again
    /// when the command is gone.
    void analyseImage(QObject* panel = nullptr);

    /// Builds the command analyseImage submits: SvCmdAnalyseImage(model, owner, stuff),
    /// which takes the applied option values. Installed once by the application (and by
    /// tests); without one analyseImage applies the values and submits nothing.
    using AnalysisCommandMaker = SorvaneCommand* (*)(KwModel* model, KwRegion* owner, SegmentationStuff* stuff);
    static void setAnalysisCommandMaker(AnalysisCommandMaker maker);
    static AnalysisCommandMaker analysisCommandMaker();

private:
    KwRegion* owner_;
    EDOs options_;
    ShapeOutline edgeOutlines_;
    SvSession* session_ = nullptr;
    SvSession* analysisSession_ = nullptr;
    bool checked_ = false;
    bool segmented_ = false;
    QPointer<SorvaneCommand> pendingAnalysis_;
};

Q_DECLARE_METATYPE(SegmentationStuff*)

/// Registers SegmentationStuff* under the name "SegmentationStuff" (the model's
/// constructor calls it; a QObject is not a meta-type by value). Idempotent.
void registerSegmentationStuffMetaType();
