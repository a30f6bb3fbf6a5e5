#include "TsAppPsPlugin.h"

#include "CHostPhotoshop.h"

TsAppPsPlugin::TsAppPsPlugin(hostplugin::CHostPhotoshop* host) : TsApp(TsApp::PlugIn), host_(host) {}

TsAppPsPlugin::~TsAppPsPlugin()
{
    shutDown();
}

void TsAppPsPlugin::startSession()
{
    static int argc = 1;
    static char name[] = "TsAppPsPlugin";
    static char* argv[] = {name, nullptr};
    init(argc, argv);
    createMainWindow();
}

void TsAppPsPlugin::imagesCreated()
{
    if (host_)
        host_->imagesCreated();
}
