/*
 * Turns an already opened PNG file into 8-bit BGRA pixels. Both public overloads only differ in
 * how they open the file; readOpened then checks the signature, and decodeImage reads the header,
 * judges the claimed size and only then reads the rows. A libpng error is recorded in the shared
 * Decode and jumps back into whichever of readHeader or readRows is running, which answers false.
 * Inside, a problem travels as text, and an empty text means success.
 */
#include "PngInput.h"

#include "io/ImageReadProblem.h"
#include "io/MemoryBudget.h"
#include "support/RegularFile.h"

#include <QFile>

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// libpng's first error message is kept for the caller; then the decode jumps back.
struct Decode {
    // Empty means that no error has come yet; pngError and failure both test the first character.
    // A longer libpng text is cut to 199 characters.
    char message[200] = {};
    png_uint_32 width = 0;
    png_uint_32 height = 0;
};

[[noreturn]] void pngError(png_structp png, png_const_charp text)
{
    auto* decode = static_cast<Decode*>(png_get_error_ptr(png));
    if (decode->message[0] == '\0')
        std::snprintf(decode->message, sizeof decode->message, "%s", text);
    // Lands in the setjmp of the reading function now running. readHeader and readRows set their
    // own, because a jump into a function that has already returned is undefined.
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Every colour type and depth to 8-bit blue, green, red, alpha.
void requestBgra8(png_structp png, png_infop info)
{
    png_set_expand(png);           // palette to colour, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // The colour type asked here is still the file's own, so a tRNS chunk has to be checked
    // separately: png_set_expand makes alpha from it, and only files with neither get the opaque
    // filler.
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA)
        && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the requests above: it applies them to info, so that png_get_rowbytes in
    // readRows reports the converted row.
    png_read_update_info(png, info);
}

// libpng leaves these two by longjmp on an error: no object with a destructor lives here.
bool readHeader(png_structp png, png_infop info, Decode* decode)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    decode->width = png_get_image_width(png, info);
    decode->height = png_get_image_height(png, info);
    return true;
}

bool readRows(png_structp png, png_infop info, Decode* decode, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    requestBgra8(png, info);
    // The row pointers leave room for four bytes a pixel, so a width of 5 must give 20 bytes.
    // png_error jumps to the setjmp above, and the caller gets false with this text.
    if (png_get_rowbytes(png, info) != 4 * static_cast<png_size_t>(decode->width))
        png_error(png, "unexpected row layout");
    png_read_image(png, rows);
    // Reads the chunks after the pixels too; an error there fails the image although its rows are
    // filled.
    png_read_end(png, nullptr);
    return true;
}

QString failure(const Decode& decode)
{
    return decode.message[0] ? QString::fromLocal8Bit(decode.message) : QStringLiteral("damaged file");
}

QString decodeImage(std::FILE* file, RgbaBuffer8& out)
{
    Decode decode;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stands only when libpng could not create one of its two structures.
    QString problem = QStringLiteral("out of memory");
    if (info) {
        png_init_io(png, file);
        // readOpened has already consumed the eight signature bytes from this stream.
        png_set_sig_bytes(png, 8);
        problem.clear();
        if (!readHeader(png, info, &decode)) {
            problem = failure(decode);
        } else if (const ImageReadProblem sized =
                       ImageReadProblem::ofSize(decode.width, decode.height, kImageBytesPerPixel8)) {
            // Headers may claim any size: refused before the pixels' memory is taken.
            problem = QStringLiteral("image of %1 x %2 pixels refused: %3")
                          .arg(decode.width)
                          .arg(decode.height)
                          .arg(describeProblem(sized));
        } else {
            // Buffer and row pointers live in this frame, which a jump out of libpng returns to
            // without skipping their destructors. The pixels move to out only after a full read,
            // so a damaged file leaves out as it was.
            RgbaBuffer8 buffer;
            buffer.allocate(int(decode.width), int(decode.height));
            const RgbaView8 view = buffer.view();
            std::vector<png_bytep> rows(decode.height);
            for (int y = 0; y < view.height; ++y)
                rows[std::size_t(y)] = view.row(y);
            if (readRows(png, info, &decode, rows.data()))
                out = std::move(buffer);
            else
                problem = failure(decode);
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return problem;
}

// Only a regular file, opened without blocking: a pipe or a device would hang the run.
bool readOpened(const OpenedFile& opened, const QString& path, RgbaBuffer8& out, QString* error)
{
    QString problem;
    FilePointer file(opened.fd >= 0 ? ::fdopen(opened.fd, "rb") : nullptr);
    // Without a stream nothing else owns the descriptor, so it is closed here.
    if (opened.fd >= 0 && !file)
        ::close(opened.fd);
    png_byte signature[8];
    // The order matters: the opening's own reason comes first, and fread is reached only with a
    // stream. A file shorter than eight bytes counts as not a PNG.
    if (const ImageReadProblem unopened = ImageReadProblem::ofFile(opened))
        problem = QStringLiteral("cannot open the file: %1").arg(describeProblem(unopened));
    else if (!file)
        problem = QStringLiteral("cannot open the file");
    else if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        problem = QStringLiteral("not a PNG file");
    else
        problem = decodeImage(file.get(), out);
    if (!problem.isEmpty() && error)
        *error = "Could not read PNG image " + path + ": " + problem;
    return problem.isEmpty();
}

} // namespace

bool readPngAs8Bit(const QString& path, RgbaBuffer8& out, QString* error)
{
    return readOpened(openRegularFile(QFile::encodeName(path).constData()), path, out, error);
}

bool readPngAs8Bit(const HeldFolder& folder, const QString& name, const QString& path, RgbaBuffer8& out,
                   QString* error)
{
    OpenedFile opened;
    // When the folder is not held, its error stands in for the file's and reaches the reason
    // through readOpened.
    opened.error = folder.error();
    if (folder.held())
        opened = openRegularFileAt(folder.descriptor(), QFile::encodeName(name).constData());
    return readOpened(opened, path, out, error);
}
