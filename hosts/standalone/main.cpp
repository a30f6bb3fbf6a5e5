// The stand-alone program tessaro3: one log for the whole run, then the run itself.
#include "RunModes.h"

#include "support/Logger.h"

int main(int argc, char** argv)
{
    std::unique_ptr<Logger> logger = installLogger();
    const int code = parseRunMode(argc, argv);
    closeLogger(logger);
    return code;
}
