// The stand-alone program tessaro3: one log for the whole run, then the run itself.
#include "RunModes.h"

#include "support/Logger.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Under a file-size limit a write past it fails with "File too large", which the saves
    // report and survive; the signal's default would end the program and lose the work.
    std::signal(SIGXFSZ, SIG_IGN);
    std::unique_ptr<Logger> logger = installLogger();
    const int code = parseRunMode(argc, argv);
    closeLogger(logger);
    return code;
}
