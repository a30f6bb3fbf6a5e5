#include "RunModes.h"

#include "TsAppStandAlone.h"

#include "support/Logger.h"

#include <cstring>
#include <exception>
#include <new>

int runModeForArguments(int argc, const char* const* argv)
{
    auto firstIs = [&](const char* option) { return argc > 1 && std::strcmp(argv[1], option) == 0; };
    if (argc == 9 && firstIs("--gp"))
        return TsApp::GpCommandLine;
    if (argc == 3 && firstIs("--xmlgp"))
        return TsApp::XmlControlFile;
    return TsApp::Interactive;
}

int parseRunMode(int& argc, char** argv)
{
    try {
        TsAppStandAlone app(runModeForArguments(argc, argv));
        app.init(argc, argv);
        int code = app.exec();
        if (!app.writeOutputImage())
            code = 12;
        return code;
    } catch (const std::bad_alloc&) {
        appLog() << "Out of memory: the run ends";
        return 11;
    } catch (const std::exception& e) {
        appLog() << "The run ends: " << logEscaped(QString::fromUtf8(e.what()));
        return 12;
    } catch (...) {
        appLog() << "The run ends: unknown exception";
        return 12;
    }
}
