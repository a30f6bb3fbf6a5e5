/*
 * Plays the host's side of a filter call for tests. The constructor fills the filter record with
 * the layer's geometry and puts marker values in the fields the plug-in is to set. When the
 * plug-in calls advanceState, the request is checked against the layer, and either the pixel
 * pointers are handed over or the call is refused with complaints noted for the test.
 */
#include "FakeHost.h"

#include <algorithm>

namespace testhost {

namespace {

// Values outside the 16-bit range stop at its ends instead of wrapping: 40000 becomes 32767.
std::int16_t clamp16(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, -32768, 32767));
}

HostRect narrow(const HostVRect& r)
{
    return {clamp16(r.top), clamp16(r.left), clamp16(r.bottom), clamp16(r.right)};
}

bool same(const HostRect& a, const HostRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

bool same(const HostVRect& a, const HostVRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Marker values: a rectangle still equal to these counts as not written by the plug-in.
constexpr HostRect kUnsetRect{kUnset16, kUnset16, kUnset16, kUnset16};
constexpr HostVRect kUnsetVRect{kUnset32, kUnset32, kUnset32, kUnset32};

} // namespace

// The record's callback takes no arguments, so it finds its host here. The constructor sets the
// pointer and the destructor clears it, so one host may live at a time and advanceState needs a
// living one.
FakeHost*& FakeHost::current()
{
    static FakeHost* host = nullptr;
    return host;
}

FakeHost::FakeHost(const LayerRecipe& layer, HostOptions options) : layer_(layer), options_(options)
{
    // Top, left, bottom, right: a layer at top 10, left 20, 30 high and 40 wide gives 10, 20, 40,
    // 60. The big-document data gets these values in full, filterRect gets them clamped.
    const HostVRect filter{layer.top, layer.left, layer.top + layer.height, layer.left + layer.width};
    bigDocument_ = {0, filter, kUnsetVRect, kUnsetVRect, kUnsetVRect};
    record_.sSPBasic = suites_.basic();
    record_.advanceState = &FakeHost::advanceState;
    record_.propertyProcs = title_.propertyProcs();
    record_.handleProcs = title_.handleProcs();
    // With a null pointer here checkRects always expects the 16-bit rectangles.
    record_.bigDocumentData = options.bigDocument ? &bigDocument_ : nullptr;
    record_.maxSpace = 1 << 30;
    record_.bufferSpace = kUnset32;
    record_.imageMode = layer.mode;
    record_.planes = static_cast<std::int16_t>(layer_.planes());
    record_.filterRect = narrow(filter);
    record_.inRect = record_.outRect = record_.maskRect = kUnsetRect;
    record_.inLoPlane = record_.inHiPlane = record_.outLoPlane = record_.outHiPlane = kUnset16;
    record_.inColumnBytes = record_.inPlaneBytes = kUnset16;
    record_.outColumnBytes = record_.outPlaneBytes = kUnset16;
    current() = this;
}

FakeHost::~FakeHost()
{
    current() = nullptr;
}

std::int16_t FakeHost::advanceState()
{
    return current()->advance();
}

// With the big-document flag the 32-bit rectangles count and the 16-bit ones must stay as
// the host left them; without it the other way round.
void FakeHost::checkRects()
{
    const bool use32 = record_.bigDocumentData && bigDocument_.PluginUsing32BitCoordinates;
    const bool inOk = use32 ? same(bigDocument_.inRect32, bigDocument_.filterRect32)
                            : same(record_.inRect, record_.filterRect);
    const bool outOk = use32 ? same(bigDocument_.outRect32, bigDocument_.filterRect32)
                             : same(record_.outRect, record_.filterRect);
    if (!inOk || !outOk)
        complaints.push_back("in and out rectangles are not the filter rectangle");
    // Writing both kinds is a complaint too, even when the kind that counts is right.
    const bool otherKindUntouched = use32
        ? same(record_.inRect, kUnsetRect) && same(record_.outRect, kUnsetRect)
        : same(bigDocument_.inRect32, kUnsetVRect) && same(bigDocument_.outRect32, kUnsetVRect);
    if (!otherKindUntouched)
        complaints.push_back("rectangles of the other coordinate size were written");
}

// A layer the host knows in full must be asked for whole: every plane, its component size.
// For other layers the plug-in is to pass the in fields on unchanged.
void FakeHost::checkPlanes()
{
    const FilterRecord& r = record_;
    const bool copied = r.outLoPlane == r.inLoPlane && r.outHiPlane == r.inHiPlane
        && r.outColumnBytes == r.inColumnBytes && r.outPlaneBytes == r.inPlaneBytes;
    if (!copied)
        complaints.push_back("out planes and bytes differ from in");
    const ModeInfo info = modeInfo(r.imageMode);
    const bool known = r.imageMode == kHostModeRGB || r.imageMode == kHostModeCMYK
        || r.imageMode == kHostModeRGB48 || r.imageMode == kHostModeCMYK64;
    // Other modes, and layers with no plane beyond the colour planes, are only held to the in and
    // out comparison above.
    if (!known || layer_.planes() <= info.colourPlanes)
        return;
    // Plane numbers start at 0 and the high one is included, so a layer of 4 planes must be asked
    // for as 0 to 3.
    if (r.inLoPlane != 0 || r.inHiPlane != layer_.planes() - 1)
        complaints.push_back("planes asked for are not the layer's");
    if (r.inPlaneBytes != info.planeBytes || r.inColumnBytes != layer_.columnBytes())
        complaints.push_back("bytes asked for are not the layer's");
}

std::int16_t FakeHost::advance()
{
    ++advanceCalls;
    // Complaints pile up over the host's life, so only a growth during this call refuses it; an
    // earlier complaint does not.
    const std::size_t before = complaints.size();
    checkRects();
    checkPlanes();
    if (complaints.size() != before)
        return kHostParamErr;
    // Comes after the checks, so a bad request is still noted, and answered with kHostParamErr,
    // when a test asks for an error.
    if (options_.advanceError != 0)
        return options_.advanceError;
    record_.inData = layer_.data();
    record_.inRowBytes = layer_.rowBytes();
    // With freshOutput, each successful call replaces the output by a new duplicate of the layer,
    // and the outData given before is no longer valid. Otherwise the first duplicate stays, and
    // what the plug-in wrote is still there on the next call.
    if (options_.freshOutput || !output_)
        output_ = std::make_unique<Layer>(layer_.duplicate());
    record_.outData = output_->data();
    record_.outRowBytes = output_->rowBytes();
    return kHostNoErr;
}

} // namespace testhost
