#pragma once
// The commands that clean and fill the status image of the image or a Patch.

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "model/StatusChange.h"

#include <QPointer>

#include <cstdint>

class KwRegion;
class SegmentationStuff;

/// Cleans classes (bits Keep 2, Delete 4, Complex 8) over the main session in one undo
/// step: per class in that order a select of the class over the whole box, then a despeckle.
/// Classes 0 despeckles only the last selection.
class SvCmdDespeckleSelection : public SorvaneCommand {
public:
    /// The strength is the Clean tool's at construction.
    SvCmdDespeckleSelection(KwModel* model, int classes);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool refreshesUndoCounts() const override { return true; }

private:
    int classes_;
    std::uint8_t strength_;
    SvSession* session_ = nullptr;
    SvImage* image_ = nullptr;
    SvStatusRecord box_{};
    StatusChange changed_; // written by execute
};

/// Auto fill of the image or of a Patch (in its analysis session when it has one), one undo
/// step of the image. fillChoice is the class handed to the engine, which paints the other of
/// Keep and Delete: 4 for the Keep fills, 2 for the Delete fills, 0 for the plain one.
class SvCmdAutoFill : public SorvaneCommand {
public:
    SvCmdAutoFill(KwModel* model, KwRegion* region, int fillChoice);
    QString parameters() const override;
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool refreshesUndoCounts() const override { return true; }

private:
    QPointer<SegmentationStuff> stuff_;
    bool forPatch_;
    int fillChoice_;
    float autoBlendWidth_;
    SvSession* mainSession_ = nullptr;
    SvSession* patchSession_ = nullptr;
    SvImage* image_ = nullptr;
    StatusChange changed_; // written by execute
};
