#pragma once
// A project's document map and what restoring it makes, prepared before the document is
// touched so that a map that cannot be restored leaves the document as it is.

#include "io/ImageReadProblem.h"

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

/// Reads what the map restores; the images only in run mode 0 (Interactive).
ProjectState prepareProjectState(const QVariantMap& map, int runMode);

/// Whether the state can be restored over the document: a divisor of 1, 2, 4 or 8; in run
/// mode 0 a valid source image and a working copy of the same size, depth mode and pixel
/// type, and a workspace image of the source at that divisor (built here); a status image of
/// the workspace size (in the other modes: of currentSource's size divided, rounded up).
bool projectStateUsable(const ProjectState& state, const TsSourceImage* currentSource, int runMode);

/// The status bytes of an 8-bit image (Indexed8 or Grayscale8 alike) as a packed Indexed8
/// image without colour table; null for any other image.
QImage statusBytesOf(const QImage& image);
