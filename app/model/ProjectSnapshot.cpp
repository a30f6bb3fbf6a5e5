/*
 * Completes a taken document map with the PNGs of both images' buffer pixels, working on a copy so
 * that the caller's map is assigned only when both images succeed.
 */
#include "model/ProjectSnapshot.h"

#include "model/TsSourceImage.h"

namespace {

bool addPngOf(const TsSourceImage* image, const QString& key, QVariantMap& state)
{
    // A missing image is no failure: its entry in the map stays as it was.
    if (!image)
        return true;
    QVariantMap map = state.value(key).toMap();
    if (!image->addBufferPng(map))
        return false;
    state.insert(key, map);
    return true;
}

} // namespace

bool ProjectSnapshot::wholeState(QVariantMap* out) const
{
    QVariantMap whole = state;
    if (!addPngOf(source.get(), QStringLiteral("segImg_"), whole)
        || !addPngOf(working.get(), QStringLiteral("blendImg_"), whole))
        return false;
    *out = std::move(whole);
    return true;
}
