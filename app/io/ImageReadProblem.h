#pragma once
// Why an image file could not be opened, for the message that tells the user: the same
// "could not open" stands for a text file renamed .jpg, a photo too large to cut out and a
// pipe, and each needs a different remedy.

#include "io/MemoryBudget.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

struct ImageReadProblem {
    enum Kind {
        None,              ///< no problem (yet): a reader that answers false without one does not know the file
        NotRegularFile,    ///< a folder, pipe, device or socket: never opened
        CannotOpen,        ///< missing, no permission, ...: error
        UnsupportedFormat, ///< no reader knows the file: detail is its suffix
        Damaged,           ///< a reader knows it but cannot decode it: detail is the reader's own words
        TooLarge,          ///< more pixels than any image may have
        TooLargeForMemory, ///< more than the machine can hold through the cut-out
        ImagesTooLargeForMemory, ///< a project's images, each fine alone, more than it can hold together
        OutOfMemory,       ///< an allocation failed while decoding
    };
    Kind kind = None;
    FileKind fileKind = FileKind::Regular;
    int error = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t bytesNeeded = 0;
    std::uint64_t bytesAvailable = 0; ///< what the program may take
    std::uint64_t bytesPhysical = 0;
    QString detail;

    explicit operator bool() const { return kind != None; }

    /// What openRegularFile found, as a problem (None for a regular file).
    static ImageReadProblem ofFile(const OpenedFile& file);
    /// TooLarge or TooLargeForMemory for an image of width x height whose document images
    /// take imageBytesPerPixel a pixel; None when it may be read.
    static ImageReadProblem ofSize(std::uint64_t width, std::uint64_t height, std::uint64_t imageBytesPerPixel);
    /// ImagesTooLargeForMemory when a document's images together need more than the machine
    /// offers (memoryNeedOfImages); None when they fit.
    static ImageReadProblem ofImages(const std::vector<ImageClaim>& images);

private:
    /// Becomes `refusal` with the figures of need when need does not fit.
    void refuseBeyond(const MemoryNeed& need, Kind refusal);
};

/// The problem as a sentence for the user (translated in the context "TsSourceImage").
QString describeProblem(const ImageReadProblem& problem);

/// Opens file (by its name) for reading through openRegularFile: only a regular file, never
/// blocking. None when it is open; else why not, and file stays closed.
ImageReadProblem openRegularQFile(QFile& file);
