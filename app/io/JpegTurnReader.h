#pragma once
// JPEG files decoded by libjpeg straight into an ARGB32 image: the decoder writes the
// memory order of ARGB32 itself, where the toolkit's reader decodes RGB888 and converts it
// (together about twice the bare decode of a camera photo). A file whose Exif orientation
// swaps its axes goes band by band into its upright place, so no full-size unturned copy is
// made. Used by the toolkit path of the file-name source image, on the descriptor whose
// header it checked; anything these readers do not take is read through the toolkit. The
// pixels are the toolkit's reading exactly.

#include "io/ImageReadProblem.h"
#include "io/QuarterTurn.h"

#include <QImage>

/// What a direct decode gave.
struct JpegDecode {
    /// The pixels; null when this decoder did not take the file: problem says why it was
    /// refused, or without a problem the caller reads the file through the toolkit.
    QImage image;
    /// TooLarge or TooLargeForMemory for the size the file's frame claims, checked before
    /// any memory is taken for its pixels; None otherwise.
    ImageReadProblem problem;
    /// The data ended before the last row was decoded (a file cut short): the image holds
    /// what was read, the rest filled in as libjpeg does.
    bool partlyRead = false;
};

/// The file open at fd decoded by libjpeg as stored (no orientation applied), as ARGB32
/// (alpha 255), with the file's colour profile and density. The bytes are read from the start
/// of the file by position: the descriptor's offset is left alone. Null image as for
/// readTurnedJpeg.
JpegDecode readJpegFile(int fd);

/// The file open at fd decoded by libjpeg and turned, as ARGB32 (alpha 255), with the file's
/// colour profile and density. A null image without a problem for a file that is not a JPEG,
/// a colour space other than YCbCr, RGB or grey, or any error of the decoder, and for a
/// warning other than data that ended early (stray bytes, a bad code): the caller then reads
/// the file through the toolkit.
JpegDecode readTurnedJpeg(int fd, QuarterTurn turn);
