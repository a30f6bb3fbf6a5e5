/*
 * Adapts the application object to a run inside the host and passes word of the finished images on
 * to the host object.
 */
#include "TsAppPsPlugin.h"

#include "CHostPhotoshop.h"

TsAppPsPlugin::TsAppPsPlugin(hostplugin::CHostPhotoshop* host) : TsApp(TsApp::PlugIn), host_(host) {}

TsAppPsPlugin::~TsAppPsPlugin()
{
    // Called here, not left to the base destructor, so virtual calls made during it still reach
    // this class.
    shutDown();
}

int& TsAppPsPlugin::argumentCount()
{
    static int argc = 1;
    return argc;
}

char** TsAppPsPlugin::argumentList()
{
    static char name[] = "TsAppPsPlugin";
    static char* argv[] = {name, nullptr};
    return argv;
}

void TsAppPsPlugin::startSession()
{
    init(argumentCount(), argumentList());
    createMainWindow();
}

void TsAppPsPlugin::imagesCreated()
{
    if (host_)
        host_->imagesCreated();
}
