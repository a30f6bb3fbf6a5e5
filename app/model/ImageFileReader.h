#pragma once
// Reading image files for the file-name TsSourceImage: 16-bit PNG and TIFF at full depth
// through libpng and libtiff, everything else through the toolkit with the Exif orientation
// of JPEG files applied.

#include "model/RgbaView.h"

#include <QImage>
#include <QString>

/// A 16-bit RGB or RGBA PNG (a transparency chunk counts as alpha) into out, channels blue,
/// green, red, alpha; RGB files get alpha 65535. False, out untouched and nothing reported,
/// for every other file: not PNG, another depth or colour type, damaged or unreadable.
bool readPng16(const QString& path, RgbaBuffer16& out);

/// A 16-bit RGB TIFF (unsigned, interleaved, strips) into out with alpha 65535. False, out
/// untouched and nothing reported, for every other file.
bool readTiff16(const QString& path, RgbaBuffer16& out);

/// The Exif orientation (1..8) of a JPEG file; 0 for no orientation, another kind of file,
/// or damaged sections.
int exifOrientationOfFile(const QString& path);

/// The image turned upright for its Exif orientation: 2 mirrors left to right, 3 turns
/// 180, 4 mirrors top to bottom, 5 transposes, 6 turns 90 clockwise, 7 transverses, 8 turns
/// 90 anticlockwise; every other value leaves it as it is.
QImage applyExifOrientation(QImage image, int orientation);

/// The file through the toolkit's reader with its own transformation off, then turned by
/// its Exif orientation, as ARGB32. Null when no reader can load it.
QImage readToolkitImage(const QString& path);
