/* Compiled as strict C11: proves the host interface header is plain C and reports its layout
 * as the C compiler sees it. */
#include "HostInterface.h"

size_t tsHostLayoutC(size_t* values, size_t capacity)
{
    size_t count = 0;
#define TS_HOST_LAYOUT_STORE(value) \
    if (count < capacity) \
        values[count] = (value); \
    ++count;
    TS_HOST_LAYOUT(TS_HOST_LAYOUT_STORE)
#undef TS_HOST_LAYOUT_STORE
    return count;
}
