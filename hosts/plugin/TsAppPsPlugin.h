#pragma once

#include "shell/TsApp.h"

namespace hostplugin {
class CHostPhotoshop;
}

/// The application object of a run inside the host (run mode 1). It holds the host object
/// (not owned) and declares no meta-object of its own.
class TsAppPsPlugin : public TsApp {
public:
    explicit TsAppPsPlugin(hostplugin::CHostPhotoshop* host);
    ~TsAppPsPlugin() override;

    /// init with the one argument "TsAppPsPlugin" (static, as the toolkit keeps them), then
    /// the main window.
    virtual void startSession();
    /// Tells the host object that the layer has become the images.
    virtual void imagesCreated();

    /// The one argument "TsAppPsPlugin" of every toolkit application the plug-in makes;
    /// static, since the toolkit keeps the count and the list.
    static int& argumentCount();
    static char** argumentList();

private:
    hostplugin::CHostPhotoshop* host_;
};
