#pragma once
// The commands that paint a class or flag into the status image over a shape: strokes,
// Patch fills and erasing, forced edges, and Patch protection.

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "model/StatusChange.h"

#include <QImage>
#include <QPointer>

#include <memory>

class Brushing;
class ForcedEdge;
class KwRegion;
class SegmentationStuff;

/// A status image copied for the engine: the bytes belong to the command, so the original
/// may change or go while the command runs. The record is all zero without an image.
struct CopiedMask {
    QImage image;
    SvStatusRecord record{};

    /// A deep copy of mask (Indexed8, placed by its offset); false for a null mask.
    bool take(const QImage& mask);
};

/// SvSelect over a shape, in the scope (image or Patch) of its SegmentationStuff; after a
/// Keep or Delete stroke against the other class, SvAutoComplex too.
class SvCmdSelect : public SorvaneCommand {
public:
    /// The region's mask in its sub-session, or (no region) the main session's whole box;
    /// Exact, without auto complex.
    SvCmdSelect(KwModel* model, KwRegion* region, int overwrite, int statusClass);
    /// A brush stroke (taken over) in the active Patch's scope, or the image's.
    SvCmdSelect(KwModel* model, Brushing* stroke, int overwrite, int statusClass, int mode, int noAutoComplex);
    /// Flags the forced edge's pixels.
    SvCmdSelect(KwModel* model, ForcedEdge* edge);
    ~SvCmdSelect() override;

    QString parameters() const override;
    /// Only for the process-wide model.
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool refreshesUndoCounts() const override { return true; }

    int statusClass() const { return class_; }
    int overwriteSet() const { return overwrite_; }

private:
    bool prepareStroke();
    bool prepareRegion();
    bool prepareForcedEdge();
    bool opensUndoStep() const;
    bool wantsAutoComplex() const;

    std::unique_ptr<Brushing> stroke_;
    QPointer<ForcedEdge> edge_;
    bool forEdge_ = false;
    QPointer<KwRegion> region_;
    int overwrite_;
    int class_;
    int mode_ = SvSelectMode::Exact;
    bool noAutoComplex_ = true;
    bool needsSegmentation_ = false;
    bool forPatch_ = false;
    QPointer<SegmentationStuff> stuff_;
    float strength_ = 0.0f;
    float autoComplexWidth_ = -1.0f;

    // Copied in prepare; all execute reads.
    bool patchScope_ = false;
    std::uint8_t present_ = 0;
    SvSession* session_ = nullptr;
    SvSession* mainSession_ = nullptr;
    SvImage* image_ = nullptr;
    CopiedMask shape_;
    StatusChange changed_; // written by execute
};

/// Protects a Patch's pixels in the main session (class Protected over its mask, no undo).
class SvCmdProtect : public SorvaneCommand {
public:
    SvCmdProtect(KwModel* model, KwRegion* region);
    /// Only for the process-wide model.
    bool prepare() override;
    void execute() override;
    void hasFinished() override;

private:
    QPointer<KwRegion> region_;
    SvSession* session_ = nullptr;
    SvImage* image_ = nullptr;
    CopiedMask mask_;
    StatusChange changed_; // written by execute
};
