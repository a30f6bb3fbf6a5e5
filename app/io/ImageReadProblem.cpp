/*
 * Turns a refused file, image size or set of images into a problem record, and that record into a
 * translated sentence for the user. The factories fill only the fields their kind of refusal
 * needs, and describeProblem reads those same fields, so a new kind needs both sides.
 * openRegularQFile uses the file factory while opening a QFile on an already checked descriptor.
 */
#include "io/ImageReadProblem.h"

#include "io/ImageSizeLimit.h"
#include "io/MemoryBudget.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

QString tr(const char* text)
{
    // Translations are looked up by this context and the exact English text, so changing either
    // loses them.
    return QCoreApplication::translate("TsSourceImage", text);
}

QString kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Folder: return tr("a folder");
    case FileKind::Pipe: return tr("a pipe");
    case FileKind::Device: return tr("a device");
    case FileKind::Socket: return tr("a socket");
    case FileKind::Link: return tr("a link");
    default: return tr("a special file");
    }
}

QString gigabytes(std::uint64_t bytes)
{
    // Counts in units of 2^30 bytes with one decimal: 1610612736 bytes give "1.5", and anything
    // under about 53 million gives "0.0".
    return QString::number(double(bytes) / double(1u << 30), 'f', 1);
}

QString sizeText(const ImageReadProblem& problem)
{
    return tr("%1 x %2").arg(problem.width).arg(problem.height);
}

} // namespace

ImageReadProblem ImageReadProblem::ofFile(const OpenedFile& file)
{
    ImageReadProblem problem;
    problem.fileKind = file.kind;
    problem.error = file.error;
    // An unreadable file is told apart first, because its message comes from the errno and not
    // from the file's kind.
    if (file.kind == FileKind::Unreadable)
        problem.kind = CannotOpen;
    else if (file.kind != FileKind::Regular)
        problem.kind = NotRegularFile;
    return problem;
}

ImageReadProblem ImageReadProblem::ofSize(std::uint64_t width, std::uint64_t height,
                                          std::uint64_t imageBytesPerPixel)
{
    ImageReadProblem problem;
    problem.width = width;
    problem.height = height;
    // The pixel limit comes before the memory estimate, so an image beyond both is reported as
    // TooLarge, without byte counts.
    if (!acceptableImageSize(width, height)) {
        problem.kind = TooLarge;
        return problem;
    }
    problem.refuseBeyond(memoryNeedOf(width, height, imageBytesPerPixel), TooLargeForMemory);
    return problem;
}

ImageReadProblem ImageReadProblem::ofImages(const std::vector<ImageClaim>& images)
{
    ImageReadProblem problem;
    problem.refuseBeyond(memoryNeedOfImages(images), ImagesTooLargeForMemory);
    return problem;
}

void ImageReadProblem::refuseBeyond(const MemoryNeed& need, Kind refusal)
{
    // A need that fits leaves kind and the byte counts untouched, which is how the callers report
    // no problem.
    if (need.fits())
        return;
    kind = refusal;
    bytesNeeded = need.needed;
    bytesAvailable = need.budget;
    bytesPhysical = need.physical;
}

QString describeProblem(const ImageReadProblem& problem)
{
    switch (problem.kind) {
    case ImageReadProblem::None: return {};
    case ImageReadProblem::NotRegularFile:
        return tr("It is not a regular file but %1, so it was not opened.").arg(kindName(problem.fileKind));
    case ImageReadProblem::CannotOpen:
        return tr("The file cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(problem.error)));
    case ImageReadProblem::UnsupportedFormat:
        return problem.detail.isEmpty() ? tr("Its format is not one that can be read.")
                                        : tr("Its format (%1) is not one that can be read.").arg(problem.detail);
    case ImageReadProblem::Damaged:
        return tr("It is not an image, or it is damaged (%1).").arg(problem.detail);
    case ImageReadProblem::TooLarge:
        // A zero side is refused under the same kind as an excessive one but needs other words: 0
        // by 600 gives "Its image has no pixels (0 x 600 pixels)."
        if (problem.width == 0 || problem.height == 0)
            return tr("Its image has no pixels (%1 pixels).").arg(sizeText(problem));
        return tr("The image is too large: %1 pixels, and at most %2 pixels can be opened.")
            .arg(sizeText(problem), QString::number(qulonglong(kMaxImagePixels)));
    case ImageReadProblem::TooLargeForMemory:
        // The arguments follow the placeholder numbers: size, need, physical memory, then the
        // budget. A translation may reorder the placeholders, but not renumber them.
        return tr("The image is too large for this computer: cutting out %1 pixels needs about %2 GB of memory, "
                  "and of its %3 GB at most %4 GB can be spared.")
            .arg(sizeText(problem), gigabytes(problem.bytesNeeded), gigabytes(problem.bytesPhysical),
                 gigabytes(problem.bytesAvailable));
    case ImageReadProblem::ImagesTooLargeForMemory:
        return tr("The project's images are too large for this computer together: they need about %1 GB of "
                  "memory, and of its %2 GB at most %3 GB can be spared.")
            .arg(gigabytes(problem.bytesNeeded), gigabytes(problem.bytesPhysical), gigabytes(problem.bytesAvailable));
    case ImageReadProblem::OutOfMemory: return tr("There was not enough memory to read it.");
    }
    // The switch has no default, so a compiler can warn when a new kind lacks its text.
    return {};
}

ImageReadProblem openRegularQFile(QFile& file)
{
    // The name is resolved only here. The QFile then wraps this descriptor, so later reads stay
    // with the file that was checked, even if the name is given to another.
    const OpenedFile opened = openRegularFile(QFile::encodeName(file.fileName()).constData());
    ImageReadProblem problem = ImageReadProblem::ofFile(opened);
    if (problem)
        return problem;
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        problem.kind = ImageReadProblem::CannotOpen;
        // No errno is taken from the QFile, so a general input/output error stands in, which
        // describeProblem can put into words.
        problem.error = EIO;
    }
    return problem;
}
