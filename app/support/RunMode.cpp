#include "support/RunMode.h"

namespace runmode {

namespace {
int theMode = Interactive; // GUI thread only
} // namespace

int current()
{
    return theMode;
}

void set(int mode)
{
    theMode = mode;
}

} // namespace runmode
