#include "io/CutoutWriter.h"

#include "io/CheckedSaveFile.h"
#include "io/CutoutPng.h"
#include "io/FolderSaveFile.h"
#include "support/ProductName.h"
#include "support/Prompter.h"

#include <QCoreApplication>

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The temporary file being written; the first failure's reason is kept, the file's own
// (the system's) before any the libraries add after it. The files write every piece straight
// to their descriptor, and the libraries hand over pieces of 4 and 8 bytes (a PNG chunk's
// length, type and sum): the pieces are gathered here into writes of kPieceBytes, and what is
// gathered goes out before a seek, a size and the end.
struct Sink {
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    QIODevice* file;
    std::function<QString()> fileReason;
    QString error;
    QByteArray gathered = {};

    bool write(const void* data, qint64 bytes)
    {
        gathered.append(static_cast<const char*>(data), bytes);
        return gathered.size() < kPieceBytes || flush();
    }

    bool flush()
    {
        const qint64 bytes = gathered.size();
        const bool written = bytes == 0 || file->write(gathered.constData(), bytes) == bytes;
        gathered.clear();
        if (!written && error.isEmpty())
            error = fileReason();
        return written;
    }
};

// ---- PNG: filtered and deflated in bands on several threads (io/CutoutPng); the file's
// bytes reach the sink one write at a time, from whichever band thread writes.

template <class Channel>
bool writePng(const RgbaView<Channel>& view, Sink& sink)
{
    const cutoutpng::Result result = cutoutpng::writeCutoutPng(
        view, [&sink](const unsigned char* data, std::size_t bytes) { return sink.write(data, qint64(bytes)); });
    if (result == cutoutpng::Result::OutOfMemory && sink.error.isEmpty())
        sink.error = QStringLiteral("out of memory");
    return result == cutoutpng::Result::Written;
}

// ---- TIFF over the temporary file. libtiff only writes and seeks here; the file cannot
// be read back while it is written, so a read fails.

tmsize_t tiffRead(thandle_t, void*, tmsize_t) { return -1; }

tmsize_t tiffWrite(thandle_t handle, void* data, tmsize_t bytes)
{
    return static_cast<Sink*>(handle)->write(data, bytes) ? bytes : -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    Sink* sink = static_cast<Sink*>(handle);
    if (!sink->flush())
        return static_cast<toff_t>(-1);
    QIODevice* file = sink->file;
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    const qint64 target = base + static_cast<qint64>(offset);
    return target >= 0 && file->seek(target) ? static_cast<toff_t>(target) : static_cast<toff_t>(-1);
}

int tiffClose(thandle_t) { return 0; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
toff_t tiffSize(thandle_t handle)
{
    Sink* sink = static_cast<Sink*>(handle);
    return sink->flush() ? static_cast<toff_t>(sink->file->size()) : static_cast<toff_t>(-1);
}

int tiffMessage(TIFF*, void* user, const char*, const char* format, va_list args)
{
    Sink* sink = static_cast<Sink*>(user);
    if (sink && sink->error.isEmpty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        sink->error = QString::fromLocal8Bit(text);
    }
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* openTiffSink(Sink& sink)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffMessage, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
    TIFF* tiff = TIFFClientOpenExt("cutout", "w", &sink, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

template <class Channel>
bool setTiffFields(TIFF* tiff, const RgbaView<Channel>& view)
{
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(view.width))
           && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(view.height))
           && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4)
           && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<int>(8 * sizeof(Channel)))
           && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra)
           && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
           && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
           && TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT)
           && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
           && TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL)
           && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

template <class Channel>
bool writeTiffRows(TIFF* tiff, const RgbaView<Channel>& view)
{
    std::vector<Channel> line(4 * static_cast<std::size_t>(view.width));
    for (int y = 0; y < view.height; ++y) {
        const Channel* src = view.row(y);
        for (std::size_t i = 0; i < line.size(); i += 4) {
            line[i] = src[i + 2];
            line[i + 1] = src[i + 1];
            line[i + 2] = src[i];
            line[i + 3] = src[i + 3];
        }
        if (TIFFWriteScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return false;
    }
    return true;
}

template <class Channel>
bool writeTiff(const RgbaView<Channel>& view, Sink& sink)
{
    TIFF* tiff = openTiffSink(sink);
    if (!tiff)
        return false;
    bool ok = setTiffFields(tiff, view) && writeTiffRows(tiff, view);
    // The directory goes out on flushing; a fault there fails the write too.
    ok = TIFFFlush(tiff) && ok;
    TIFFClose(tiff);
    return ok && sink.error.isEmpty();
}

bool failWith(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Opens the file (a CheckedSaveFile or a FolderSaveFile) and writes the pixels into it;
// the caller commits or discards what was written. A failure cancels the file.
template <class Channel, class File>
bool writeRgbaInto(const RgbaView<Channel>& view, File& file, CutoutFormat format, QString* error)
{
    if (!view.usable())
        return failWith(error, QStringLiteral("no pixels"));
    if (!file.openForWriting())
        return failWith(error, file.reason());
    Sink sink{&file, [&file] { return file.reason(); }, {}};
    bool written = false;
    try {
        written = (format == CutoutFormat::Tiff ? writeTiff(view, sink) : writePng(view, sink)) && sink.flush();
    } catch (const std::bad_alloc&) {
        sink.error = QStringLiteral("out of memory");
    }
    if (written)
        return true;
    file.cancelWriting();
    return failWith(error, sink.error.isEmpty() ? QStringLiteral("write failed") : sink.error);
}

// Writes the pixels into the file, then puts it in place (commitChecked) or only tries that
// (discardChecked).
template <class Channel, class File>
bool writeAndFinish(const RgbaView<Channel>& view, File& file, CutoutFormat format, QString* error,
                    bool (File::*finish)())
{
    return writeRgbaInto(view, file, format, error) && ((file.*finish)() || failWith(error, file.reason()));
}

template <class Channel>
bool writeRgba(const RgbaView<Channel>& view, const QString& path, CutoutFormat format, QString* error)
{
    CheckedSaveFile file(path);
    return writeAndFinish(view, file, format, error, &CheckedSaveFile::commitChecked);
}

} // namespace

bool writeRgbaFile(const RgbaView8& view, const QString& path, CutoutFormat format, QString* error)
{
    return writeRgba(view, path, format, error);
}

bool writeRgbaFile(const RgbaView16& view, const QString& path, CutoutFormat format, QString* error)
{
    return writeRgba(view, path, format, error);
}

bool writeRgbaFile(const RgbaView8& view, const HeldFolder& folder, const QString& name, CutoutFormat format,
                   QString* error)
{
    FolderSaveFile file(folder, name);
    return writeAndFinish(view, file, format, error, &FolderSaveFile::commitChecked);
}

bool tryRgbaFile(const RgbaView8& view, const HeldFolder& folder, const QString& name, CutoutFormat format,
                 QString* error)
{
    FolderSaveFile file(folder, name);
    return writeAndFinish(view, file, format, error, &FolderSaveFile::discardChecked);
}

void tellCutoutNotSaved(const QString& fileName, const QString& error)
{
    logSaveFailure(QStringLiteral("the cut-out"), fileName, error);
    Prompter::current().ask(
        QMessageBox::Warning, Prompter::dialogParent(), productName(),
        QCoreApplication::translate("FileHandler", "Could not save cut-out to file\n%1\n\n%2").arg(fileName, error),
        QMessageBox::Ok);
}
