#include "session/StatusDomain.h"

#include "image/PixelViews.h"


namespace sorvane {

namespace {

// Kernels grow and mirror boxes and loop to upper + 1, so a corner near the int limits
// would overflow there: records stay within +-2^30, far beyond any image.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 30;

bool cornerFits(std::int64_t v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; }

} // namespace

bool statusRecordUsable(const SvStatusRecord& r)
{
    if (r.width < 0 || r.height < 0)
        return false;
    const StatusCorners c = recordCorners(r);
    if (!cornerFits(c.top) || !cornerFits(c.left) || !cornerFits(c.bottom) || !cornerFits(c.right))
        return false;
    return r.data == nullptr || r.rowBytes >= r.width;
}

StatusCorners recordCorners(const SvStatusRecord& r)
{
    return {r.y, r.x, std::int64_t{r.y} + r.height - 1, std::int64_t{r.x} + r.width - 1};
}

StatusDomain recordDomain(const SvStatusRecord& r)
{
    StatusDomain d;
    const StatusCorners c = recordCorners(r);
    d.box = IntBox(int(c.top), int(c.left), int(c.bottom), int(c.right));
    if (r.data != nullptr && r.width > 0 && r.height > 0) {
        d.view.reference(unownedView(static_cast<std::uint8_t*>(r.data), r.width, r.height, r.rowBytes));
        d.view.reindexSelf(d.box.lower);
    }
    return d;
}

} // namespace sorvane
