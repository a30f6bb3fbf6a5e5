#pragma once
// The commands that make and destroy the engine library of a document.

#include "engine/SorvaneCommand.h"

struct SvLibrary;

/// Creates the engine library; the model keeps the handle (null on failure).
class SvCmdInit : public SorvaneCommand {
public:
    explicit SvCmdInit(KwModel* model);
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    SvLibrary* library_ = nullptr;
};

/// Destroys the model's library with everything still registered with it.
class SvCmdFinish : public SorvaneCommand {
public:
    explicit SvCmdFinish(KwModel* model);
    bool prepare() override;
    void execute() override;
    void hasFinished() override;
    bool cancellable() const override { return false; }

private:
    SvLibrary* library_ = nullptr;
};
