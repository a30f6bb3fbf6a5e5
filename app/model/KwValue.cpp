/*
 * Stores an int option as a four-element list and reads it back; both functions depend on the same
 * element order.
 */
#include "model/KwValue.h"

#include <algorithm>
#include <array>

QVariantList kwValueToVariant(const KwValue<int>& value)
{
    return {value.current, value.applied, value.defaultValue, value.saved};
}

bool kwValueFromVariant(const QVariant& stored, int lowest, int highest, KwValue<int>* value)
{
    const QVariantList list = stored.toList();
    if (list.size() != 4)
        return false;
    // Values are parsed into a local array first, so a bad third entry leaves value wholly
    // unchanged.
    std::array<int, 4> ints{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        ints[i] = std::clamp(list[i].toInt(&ok), lowest, highest);
        if (!ok)
            return false;
    }
    value->current = ints[0];
    value->applied = ints[1];
    value->defaultValue = ints[2];
    value->saved = ints[3];
    return true;
}
