/*
 * Builds one framed plane and makes interior_ a view of it, so both share their bytes.
 */
#include "status/StatusResultBuffer.h"

#include "image/ArrayBoxes.h"

namespace sorvane {

StatusResultBuffer::StatusResultBuffer() : domain_() {}

StatusResultBuffer::StatusResultBuffer(const IntBox& domain) : domain_(domain)
{
    if (isBoxEmpty(domain))
        return;
    // On an axis spanning 0..9 the plane spans -1..10.
    const IntBox outer(pointMinusScalar(domain.lower, 1), pointPlusScalar(domain.upper, 1));
    resizeArrayToBox(outer, framed_);
    framed_ = 0;
    fillOutsideBox(framed_, domain, kFrameValue);
    interior_.reference(viewOverBox(framed_, domain));
}

} // namespace sorvane
