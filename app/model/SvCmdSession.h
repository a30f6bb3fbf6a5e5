#pragma once
// The commands that begin and end the engine sessions of the image and its Patches.

#include "engine/EngineTypes.h"
#include "engine/SorvaneCommand.h"
#include "model/KwModel.h"
#include "model/TsSourceImage.h"

#include <QPointer>

#include <memory>

class KwRegion;
class SegmentationStuff;
class Shape;
class TsSourceImage;

/// Begins the main session over the workspace image (8-bit, reduced by the divisor) and
/// hands the session's edge-finding values to the model. A workspace image still being
/// reduced is waited for on the engine thread.
class SvCmdBeginSession : public SorvaneCommand {
public:
    explicit SvCmdBeginSession(KwModel* model);
    QString parameters() const override;
    /// False without a workspace image.
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    KwSession::SettingsPreservation preservation_;
    SvLibrary* library_ = nullptr;
    SvImageDescriptor workspace_{};
    WorkspaceWait reduction_;
    QPointer<SegmentationStuff> stuff_;
    SvSession* session_ = nullptr;
    SessionSettings settings_;
};

/// Ends one or two sessions and frees, after they ended, what the engine read in place.
class SvCmdEndSession : public SorvaneCommand {
public:
    /// The sessions of a Patch's scope; held (a Patch's rendered mask) is released after.
    SvCmdEndSession(KwModel* model, SegmentationStuff* stuff, std::shared_ptr<void> held);
    /// The sessions of a Patch's scope; takes over the shape's pixel state, whose mask the
    /// engine reads until the sub-session has ended, and gives the shape a fresh one.
    SvCmdEndSession(KwModel* model, SegmentationStuff* stuff, Shape* shape);
    /// The sessions of a Patch, which is deleted after they ended.
    SvCmdEndSession(KwModel* model, KwRegion* region);
    /// Sessions given directly; the images (shares, may be null) are let go after, and held
    /// (pixels a session reads, such as a workspace image the document dropped) is released
    /// after. A stopped workspace reduction (pending) is waited for on the engine thread,
    /// as it reads the source's pixels and writes those a session may have been begun with,
    /// and let go with the rest.
    SvCmdEndSession(KwModel* model, SvSession* session, SvSession* secondSession,
                    std::shared_ptr<TsSourceImage> sourceImage, std::shared_ptr<TsSourceImage> workingImage,
                    std::shared_ptr<void> held = {}, WorkspaceWait reduction = {});
    ~SvCmdEndSession() override;

    QString parameters() const override;
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    void releaseHeld();

    bool direct_ = false;
    QPointer<SegmentationStuff> stuff_;
    SvSession* session_ = nullptr;
    SvSession* secondSession_ = nullptr;
    std::shared_ptr<TsSourceImage> sourceImage_;
    std::shared_ptr<TsSourceImage> workingImage_;
    std::shared_ptr<void> held_;
    WorkspaceWait reduction_;
    QPointer<KwRegion> regionToDelete_;
};

/// Begins a Patch's sub-session, sharing the main session's analysis. A sub-session the
/// engine refuses, or a Patch mask that covers no pixel of the image, deletes the Patch.
class SvCmdBeginSubSession : public SorvaneCommand {
public:
    /// owned (or null) is deleted with the command.
    SvCmdBeginSubSession(KwModel* model, KwRegion* region, QObject* owned);
    ~SvCmdBeginSubSession() override;

    QString parameters() const override;
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    QPointer<KwRegion> region_;
    std::unique_ptr<QObject> owned_;
    SvSession* parent_ = nullptr;
    SvStatusRecord record_{};
    SvSession* subSession_ = nullptr;
    bool failed_ = false;
};
