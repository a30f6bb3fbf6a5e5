/*
 * Turns a project map into the parts a restore needs and checks them in two stages. While the map
 * is read, projectImageSelection names the images wanted, and its check compares the sizes their
 * headers claim. prepareProjectState then builds the images and status bytes from the map, and
 * projectStateUsable tests what was really decoded. Both stages share the divisor test and the
 * message for a status array of the wrong size.
 */
#include "model/ProjectState.h"

#include "model/TsSourceImage.h"
#include "support/RunMode.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The special members are defaulted here because the header only declares TsSourceImage, and a
// unique_ptr needs the complete type to delete what it holds.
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
    // Copied row by row because the two images may pad their rows differently; only the first
    // width bytes of a row are pixels. Copying bytes, instead of converting the format, keeps the
    // status values whatever colour table the stored image has.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bytes.scanLine(y), image.constScanLine(y), size_t(image.width()));
    return bytes;
}

ProjectState prepareProjectState(const QVariantMap& map, int runMode)
{
    ProjectState state;
    state.map = map;
    // A missing or non-numeric value reads as 0, which usableDivisor refuses later.
    state.divisor = map.value("resolution_").toInt();
    if (runMode == runmode::Interactive) {
        const QVariantMap source = map.value("segImg_").toMap();
        const QVariantMap working = map.value("blendImg_").toMap();
        // The source's problem comes first; the working copy is asked only when the source has
        // none, so one reason is kept for both.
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

// These paths are compared for equality with StoredImage::path, so the # is matched as it stands,
// and several stored images can share the stroke path.
constexpr auto kSourcePixels = "segImg_/imageImage_";
constexpr auto kWorkingPixels = "blendImg_/imageImage_";
constexpr auto kStatus = "statusArray_";
constexpr auto kStrokeBits = "arrowTargetList/#/brushing_/Bitmap";

bool usableDivisor(int d)
{
    return d == 1 || d == 2 || d == 4 || d == 8;
}

QString divisorProblem(int d)
{
    return QStringLiteral("\"resolution_\" is %1, not 1, 2, 4 or 8").arg(d);
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QString statusProblem(QSize status, QSize image, int divisor, QSize workspace)
{
    return QStringLiteral("the status array is %1, and the workspace of the %2 image at divisor %3 is %4")
        .arg(sizeText(status), sizeText(image))
        .arg(divisor)
        .arg(sizeText(workspace));
}

// The image a map keeps at path: the last one met (a repeated key replaces the value before
// it, which is then not decoded at all). Null when it has no PNG header.
const variantstream::StoredImage* claimedAt(std::vector<variantstream::StoredImage>& images, const char* path)
{
    variantstream::StoredImage* kept = nullptr;
    for (variantstream::StoredImage& image : images)
        if (image.path == QLatin1String(path)) {
            if (kept)
                kept->decode = false;
            kept = &image;
        }
    // The last image at the path decides alone: if it claims no size, the result is null even when
    // an earlier one did, and that earlier one is already marked as not to be decoded.
    return kept && kept->claimed ? kept : nullptr;
}

QSize claimedSize(const variantstream::StoredImage& image)
{
    // The sides are unsigned 32-bit numbers and QSize holds int, so larger values stop at INT_MAX.
    // A plain cast would turn 3000000000 into a negative width.
    return QSize(int(std::min<std::uint32_t>(image.width, INT_MAX)), int(std::min<std::uint32_t>(image.height, INT_MAX)));
}

} // namespace

variantstream::ImageSelection projectImageSelection(int runMode, const TsSourceImage* currentSource)
{
    variantstream::ImageSelection selection;
    if (runMode == runmode::Interactive)
        selection.paths << kSourcePixels << kWorkingPixels;
    selection.paths << kStatus << kStrokeBits;
    // The check keeps currentSource as a bare pointer, so that image must live until the map has
    // been read.
    selection.check = [runMode, currentSource](const QVariant& surveyed, std::vector<variantstream::StoredImage>& images) {
        return projectImagesDisagree(surveyed.toMap(), images, runMode, currentSource);
    };
    return selection;
}

QString projectImagesDisagree(const QVariantMap& surveyed, std::vector<variantstream::StoredImage>& images,
                              int runMode, const TsSourceImage* currentSource)
{
    const int d = surveyed.value("resolution_").toInt();
    // Tested before any size is worked out, because the workspace size depends on the divisor.
    if (!usableDivisor(d))
        return divisorProblem(d);
    const variantstream::StoredImage* status = claimedAt(images, kStatus);
    if (!status)
        return QStringLiteral("no status array");
    // The size the status array is measured against: the stored source's claim in interactive
    // mode, otherwise the size of the image already open.
    QSize image;
    if (runMode == runmode::Interactive) {
        const variantstream::StoredImage* source = claimedAt(images, kSourcePixels);
        const variantstream::StoredImage* working = claimedAt(images, kWorkingPixels);
        if (!source || !working)
            return QStringLiteral("the source image or its working copy has no pixels");
        if (claimedSize(*working) != claimedSize(*source))
            return QStringLiteral("the working copy is %1, the source image %2")
                .arg(sizeText(claimedSize(*working)), sizeText(claimedSize(*source)));
        image = claimedSize(*source);
    } else if (currentSource) {
        image = currentSource->displayImage().size();
    } else {
        return QStringLiteral("no image to restore the project over");
    }
    const QSize workspace = TsSourceImage::workspaceSize(image, d);
    if (claimedSize(*status) != workspace)
        return statusProblem(claimedSize(*status), image, d, workspace);
    for (variantstream::StoredImage& stroke : images)
        if (stroke.path == QLatin1String(kStrokeBits) && stroke.claimed && claimedSize(stroke) != workspace)
            stroke.decode = false;
    return {};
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
    // Rounds up, so a partial last column or row still gets a workspace pixel: 101 x 50 at divisor
    // 4 gives 104 / 4 = 26 by 53 / 4 = 13.
    return {(display.width() + divisor - 1) / divisor, (display.height() + divisor - 1) / divisor};
}

} // namespace

bool projectStateUsable(const ProjectState& state, const TsSourceImage* currentSource, int runMode, QString* why)
{
    // Returns false so that a check can end in "condition || refuse(...)": the reason is then
    // built and written only on failure, and why stays untouched on success.
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const int d = state.divisor;
    // Must come before workspaceSize, which divides by d; a map without a divisor arrives here
    // with 0.
    if (!usableDivisor(d))
        return refuse(divisorProblem(d));
    if (state.status.isNull())
        return refuse(QStringLiteral("the status array is not an image of 8 bits a pixel"));
    if (runMode != runmode::Interactive) {
        if (!currentSource)
            return refuse(QStringLiteral("no image to restore the project over"));
        const QSize image = currentSource->displayImage().size();
        const QSize workspace = workspaceSize(*currentSource, d);
        return state.status.size() == workspace || refuse(statusProblem(state.status.size(), image, d, workspace));
    }
    // The pointers are tested before valid() is called on them, since a state prepared for another
    // run mode holds no images.
    if (!state.source || !state.working || !state.source->valid() || !state.working->valid())
        return refuse(QStringLiteral("the source image or its working copy is not valid"));
    if (!sameLayout(*state.source, *state.working))
        return refuse(QStringLiteral("the working copy differs from the source image in size, depth or pixel type"));
    // The session needs the workspace image at this divisor; some sizes have none (an image
    // smaller than the divisor). Made now, it is the one the session opens with.
    const QSize image = state.source->displayImage().size();
    if (!state.source->makeWorkspaceImage(d))
        return refuse(QStringLiteral("the %1 image has no workspace image at divisor %2").arg(sizeText(image)).arg(d));
    // Measured on the image just built, not calculated, so the status array is compared with the
    // very pixels it will lie over.
    const QSize workspace = state.source->workspaceImage().size();
    return state.status.size() == workspace || refuse(statusProblem(state.status.size(), image, d, workspace));
}
