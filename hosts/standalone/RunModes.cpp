/*
 * Runs the stand-alone program from its arguments to its exit code. parseRunMode picks the mode,
 * starts the application, runs the event loop, has the output written and only then works out the
 * status from how the application says it ended. Exceptions from any of these steps become exit
 * codes here.
 */
#include "RunModes.h"

#include "TsAppStandAlone.h"

#include "support/Logger.h"

#include <cstring>
#include <exception>
#include <new>

// The count must match exactly: "--xmlgp a.xml" after the program name makes 3 entries, while one
// more argument makes 4 and gives the interactive mode.
int runModeForArguments(int argc, const char* const* argv)
{
    auto firstIs = [&](const char* option) { return argc > 1 && std::strcmp(argv[1], option) == 0; };
    if (argc == 9 && firstIs("--gp"))
        return TsApp::GpCommandLine;
    if (argc == 3 && firstIs("--xmlgp"))
        return TsApp::XmlControlFile;
    return TsApp::Interactive;
}

namespace {

struct RunEnd {
    int status;
    const char* why;
};

// The signal case comes first because it counts in every mode; the later cases concern
// control-file runs alone.
RunEnd endOfRun(const TsApp& app)
{
    const bool notKept = app.exitCode() == 1;
    if (notKept && app.notKept() == TsApp::NotKept::EndedFromOutside)
        return {4, "a termination signal ended it without keeping the changes"};
    if (app.runMode() != TsApp::XmlControlFile || app.exitCode() == 0)
        return {0, ""};
    if (!notKept)
        return {2, "nothing was marked to cut out; no output image was written"};
    if (app.notKept() == TsApp::NotKept::CutoutFailed)
        return {3, "the cut-out could not be made; no output image was written"};
    return {1, "the changes were discarded; no output image was written"};
}

int endOfRunStatus(const TsApp& app)
{
    const RunEnd end = endOfRun(app);
    if (end.status != 0)
        appLog() << "The run ends with status " << end.status << ": " << end.why;
    return end.status;
}

} // namespace

int parseRunMode(int& argc, char** argv)
{
    try {
        TsAppStandAlone app(runModeForArguments(argc, argv));
        app.init(argc, argv);
        const int result = app.exec();
        // Written before the loop's result is looked at, so a failed write answers 12 even when
        // that result is not 0.
        if (!app.writeOutputImage()) {
            appLog() << "The run ends with status 12: the output image was not written where the control file says";
            return 12;
        }
        return result != 0 ? result : endOfRunStatus(app);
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
