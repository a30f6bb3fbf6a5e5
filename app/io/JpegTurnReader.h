#pragma once
// JPEG files decoded by libjpeg straight into an ARGB32 image: the decoder writes the
// memory order of ARGB32 itself, where the toolkit's reader decodes RGB888 and converts it
// (together about twice the bare decode of a camera photo). A file whose Exif orientation
// swaps its axes goes band by band into its upright place, so no full-size unturned copy is
// made. Used by the toolkit path of the file-name source image; anything these readers do
// not take is read through the toolkit. The pixels are the toolkit's reading exactly.

#include "io/QuarterTurn.h"

#include <QImage>
#include <QString>

/// The file decoded by libjpeg as stored (no orientation applied), as ARGB32 (alpha 255),
/// with the file's colour profile and density. Null as for readTurnedJpeg.
QImage readJpegFile(const QString& path);

/// The file decoded by libjpeg and turned, as ARGB32 (alpha 255), with the file's colour
/// profile and density. Null, with nothing reported, for a file that is not a JPEG, a colour
/// space other than YCbCr, RGB or grey, a size above the toolkit readers' allocation limit,
/// or any error or warning of the decoder (damaged or cut short data): the caller then reads
/// the file through the toolkit.
QImage readTurnedJpeg(const QString& path, QuarterTurn turn);
