#include "session/StatusDomain.h"

#include "image/PixelViews.h"

#include <climits>

namespace sorvane {

bool statusRecordUsable(const SvStatusRecord& r)
{
    if (r.width < 0 || r.height < 0)
        return false;
    // The upper corner is computed in int: keep it inside the int range.
    if (std::int64_t(r.x) + r.width - 1 > INT_MAX || std::int64_t(r.y) + r.height - 1 > INT_MAX)
        return false;
    return r.data == nullptr || r.rowBytes >= r.width;
}

StatusDomain recordDomain(const SvStatusRecord& r)
{
    StatusDomain d;
    d.box = IntBox(r.y, r.x, r.y + r.height - 1, r.x + r.width - 1);
    if (r.data != nullptr && r.width > 0 && r.height > 0) {
        d.view.reference(unownedView(static_cast<std::uint8_t*>(r.data), r.width, r.height, r.rowBytes));
        d.view.reindexSelf(d.box.lower);
    }
    return d;
}

} // namespace sorvane
