/* A stand-in plug-in for the loader's tests: PluginMain counts its calls in the data slot
 * and answers the selector plus 100 times the slot's value as it came in. */
#include "HostInterface.h"

void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    (void)record;
    *result = (int16_t)(selector + 100 * *data);
    *data += 1;
}
