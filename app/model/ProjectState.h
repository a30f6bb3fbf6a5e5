#pragma once
// A project's document map and what restoring it makes, prepared before the document is
// touched so that a map that cannot be restored leaves the document as it is.

#include "io/ImageReadProblem.h"
#include "io/VariantStream.h"

#include <QImage>
#include <QVariantMap>

#include <memory>

class TsSourceImage;

struct ProjectState {
    QVariantMap map;
    /// "resolution_" (1, 2, 4 or 8 when usable).
    int divisor = 0;
    /// Run mode 0: the images of "segImg_" and "blendImg_"; in the other modes the run's
    /// images stay and these are null.
    std::unique_ptr<TsSourceImage> source;
    std::unique_ptr<TsSourceImage> working;
    /// Run mode 0: why the stored pixels of "segImg_" or "blendImg_" were not decoded, when
    /// the machine could not hold them (TsSourceImage::storedSizeProblem).
    ImageReadProblem tooLarge;
    /// "statusArray_" as status bytes (Indexed8, no colour table); null when the stored
    /// image is not 8 bits a pixel.
    QImage status;

    ProjectState();
    ProjectState(ProjectState&&) noexcept;
    ProjectState& operator=(ProjectState&&) noexcept;
    ~ProjectState();
};

/// The images of a project the document reads in the run mode, for the map's reading
/// (variantstream::ImageSelection): "segImg_" and "blendImg_" pixels in run mode 0 only, the
/// status array and the stroke bitmaps of brush Patches. Its check compares their claimed
/// sizes before any is decoded (projectImagesDisagree).
variantstream::ImageSelection projectImageSelection(int runMode, const TsSourceImage* currentSource);

/// Why the images a project map claims (surveyed: the map read without images) cannot be
/// restored together, empty when they can: a divisor other than 1, 2, 4 or 8; no status
/// array; in run mode 0 a source or working image without pixels or of different sizes; a
/// status array of another size than the workspace of the image (the stored one in run mode
/// 0, currentSource in the others) at the divisor. A stroke bitmap of another size is only
/// not decoded: its Patch is then not restored.
QString projectImagesDisagree(const QVariantMap& surveyed, std::vector<variantstream::StoredImage>& images,
                              int runMode, const TsSourceImage* currentSource);

/// Reads what the map restores; the images only in run mode 0 (Interactive).
ProjectState prepareProjectState(const QVariantMap& map, int runMode);

/// Whether the state can be restored over the document: a divisor of 1, 2, 4 or 8; in run
/// mode 0 a valid source image and a working copy of the same size, depth mode and pixel
/// type, and a workspace image of the source at that divisor (built here); a status image of
/// the workspace size (in the other modes: of currentSource's size divided, rounded up).
/// why, when given, says what failed.
bool projectStateUsable(const ProjectState& state, const TsSourceImage* currentSource, int runMode,
                        QString* why = nullptr);

/// The status bytes of an 8-bit image (Indexed8 or Grayscale8 alike) as a packed Indexed8
/// image without colour table; null for any other image.
QImage statusBytesOf(const QImage& image);
