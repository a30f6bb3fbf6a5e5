#include "model/ProjectState.h"

#include "model/TsSourceImage.h"
#include "support/RunMode.h"

#include <cstring>

ProjectState::ProjectState() = default;
ProjectState::ProjectState(ProjectState&&) noexcept = default;
ProjectState& ProjectState::operator=(ProjectState&&) noexcept = default;
ProjectState::~ProjectState() = default;

QImage statusBytesOf(const QImage& image)
{
    if (image.isNull() || (image.format() != QImage::Format_Indexed8 && image.format() != QImage::Format_Grayscale8))
        return {};
    QImage bytes(image.size(), QImage::Format_Indexed8);
    if (bytes.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.scanLine(y), image.constScanLine(y), size_t(image.width()));
    return bytes;
}

ProjectState prepareProjectState(const QVariantMap& map, int runMode)
{
    ProjectState state;
    state.map = map;
    state.divisor = map.value("resolution_").toInt();
    if (runMode == runmode::Interactive) {
        const QVariantMap source = map.value("segImg_").toMap();
        const QVariantMap working = map.value("blendImg_").toMap();
        state.tooLarge = TsSourceImage::storedSizeProblem(source);
        if (!state.tooLarge)
            state.tooLarge = TsSourceImage::storedSizeProblem(working);
        state.source = std::make_unique<TsSourceImage>(source);
        state.working = std::make_unique<TsSourceImage>(working);
    }
    state.status = statusBytesOf(map.value("statusArray_").value<QImage>());
    return state;
}

namespace {

bool sameLayout(const TsSourceImage& a, const TsSourceImage& b)
{
    return a.depthMode() == b.depthMode() && a.pixelType() == b.pixelType()
           && a.displayImage().size() == b.displayImage().size();
}

QSize workspaceSize(const TsSourceImage& source, int divisor)
{
    const QSize display = source.displayImage().size();
    return {(display.width() + divisor - 1) / divisor, (display.height() + divisor - 1) / divisor};
}

} // namespace

bool projectStateUsable(const ProjectState& state, const TsSourceImage* currentSource, int runMode)
{
    const int d = state.divisor;
    if (d != 1 && d != 2 && d != 4 && d != 8)
        return false;
    if (state.status.isNull())
        return false;
    if (runMode != runmode::Interactive)
        return currentSource && state.status.size() == workspaceSize(*currentSource, d);
    if (!state.source || !state.working || !state.source->valid() || !state.working->valid()
        || !sameLayout(*state.source, *state.working))
        return false;
    // The session needs the workspace image at this divisor; some sizes have none (an image
    // smaller than the divisor). Made now, it is the one the session opens with.
    return state.source->makeWorkspaceImage(d) && state.status.size() == state.source->workspaceImage().size();
}
