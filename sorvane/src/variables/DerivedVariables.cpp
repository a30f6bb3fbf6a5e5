/*
 * Computes each value afresh from stored_ and the registry's current parameters, so a change to
 * one of those shows at the next read.
 */
#include "variables/DerivedVariables.h"

#include "variables/Variables.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

float VarRfSpacing::value() const
{
    const Variables* r = registry();
    if (r == nullptr)
        return stored_;
    const float w = static_cast<float>(r->inFocusEdgeWidth.value());
    const float t = static_cast<float>(r->textureFilter.value());
    // Width 3, stored 1 and texture 1 give 4.24, rounded up to 5.
    const int c = detail::saturatingTrunc<int>(std::ceil(w * stored_ * std::exp2(t * 0.5f)));
    return static_cast<float>(c > 2 ? c : 2);
}

int VarSmoothing::value() const
{
    const Variables* r = registry();
    if (r == nullptr)
        return VarLogScale::value();
    if (stored_ < 1.0f)
        return 0;
    const float w = static_cast<float>(r->inFocusEdgeWidth.value());
    const float t = static_cast<float>(r->textureFilter.value());
    // Width 2, stored 1 and texture 1 give 2.83, rounded up to 3, less 1 is 2. The floor of 1
    // keeps 0 for "Off".
    const int c = detail::saturatingTrunc<int>(std::ceil(w * stored_ * std::exp2(t - 0.5f)) - 1.0f);
    return c > 1 ? c : 1;
}

std::string VarSmoothing::toString() const
{
    const int v = value();
    return v == 0 ? std::string("Off") : detail::numberText(v + 1);
}

int VarColourBits::value() const
{
    const Variables* r = registry();
    if (r == nullptr)
        return stored_;
    // Stored 6 with contrast 2 gives 5 bits; contrast 9 gives -2, clamped to 0.
    const long bits = static_cast<long>(stored_) - r->edgeContrast.value() + 1;
    return static_cast<int>(std::clamp(bits, 0L, 8L));
}

} // namespace sorvane
