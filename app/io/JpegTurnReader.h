#pragma once
// A JPEG file whose Exif orientation swaps its axes, decoded straight into its upright place:
// the decoder's rows go band by band into the turned image, so no full-size unturned copy is
// made. Used by the toolkit path of the file-name source image; anything it does not take
// is read the usual way.

#include "io/QuarterTurn.h"

#include <QImage>
#include <QString>

/// The file decoded by libjpeg and turned, as ARGB32 (alpha 255), with the file's colour
/// profile and density. Null, with nothing reported, for a file that is not a JPEG, a colour
/// space other than YCbCr, RGB or grey, a size above the toolkit readers' allocation limit,
/// or any error or warning of the decoder (damaged or cut short data): the caller then reads
/// the file through the toolkit.
QImage readTurnedJpeg(const QString& path, QuarterTurn turn);
