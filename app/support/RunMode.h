#pragma once

/// How this process runs (TsApp::RunMode): 0 interactive stand-alone, 1 plug-in, 2 stand-alone
/// started with "--gp", 3 stand-alone started with "--xmlgp". The application object sets it
/// when it is made; until then it is 0. In modes 1 to 3 the images belong to the run (the
/// host or the control file), not to the document. GUI thread.
namespace runmode {

enum Value : int { Interactive = 0, PlugIn = 1, GpCommandLine = 2, XmlControlFile = 3 };

int current();
void set(int mode);

} // namespace runmode
