#pragma once
// The commands that make, fill and let go of the engine's status image.

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "model/StatusChange.h"
#include "model/TsSourceImage.h"

#include <QImage>

/// Makes the engine status image over the workspace image: 1 where the pixel is opaque,
/// 0 (outside the work area) elsewhere; the model's overlay adopts it. A workspace image
/// still being reduced is waited for on the engine thread.
class SvCmdNewStatusImage : public SorvaneCommand {
public:
    explicit SvCmdNewStatusImage(KwModel* model);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    SvLibrary* library_ = nullptr;
    SvImageDescriptor workspace_{};
    WorkspaceWait reduction_;
    SvImage* image_ = nullptr;
};

/// Writes a status image (a restored project's) into the main session as one undo step.
/// The image shares its pixels with the caller's copy.
class SvCmdSetStatus : public SorvaneCommand {
public:
    SvCmdSetStatus(KwModel* model, const QImage& statusImage);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }
    bool countsAsChange() const override { return false; }
    bool refreshesUndoCounts() const override { return true; }

private:
    QImage statusImage_;
    SvStatusRecord record_{};
    SvSession* session_ = nullptr;
    SvImage* image_ = nullptr;
    StatusChange changed_; // written by execute
};

/// Lets go of the engine status image: the overlay is detached when the command is built.
/// The engine keeps the image until the library is finished, so nothing is called: the
/// result is 9 for no image, else 0.
class SvCmdDeleteStatusImage : public SorvaneCommand {
public:
    explicit SvCmdDeleteStatusImage(KwModel* model);
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    SvImage* image_ = nullptr;
};
