#pragma once
// The control-file run's input: a PNG file of any colour type and depth as 8-bit pixels.

#include "io/HeldFolder.h"
#include "io/RgbaView.h"

#include <QString>

/// Reads the PNG file at `path` into `out` as 8-bit pixels in memory order blue, green, red,
/// alpha: palettes and grey levels expanded, 16-bit samples scaled to 8 bits (rounded),
/// transparency chunks turned into alpha, files without alpha opaque. False, with the
/// reason in *error and `out` untouched, for a file that cannot be opened or is not a regular
/// file (never opened: a pipe or a device would hang the run), is not a PNG, is damaged, or
/// claims more than 2^28 pixels or more than the machine's memory holds through the cut-out.
bool readPngAs8Bit(const QString& path, RgbaBuffer8& out, QString* error = nullptr);
/// The same for the file `name` of a held folder, opened relative to the folder without
/// following a link (openRegularFileAt): what a check of the path found is what is read.
/// `path` names the file in the reason.
bool readPngAs8Bit(const HeldFolder& folder, const QString& name, const QString& path, RgbaBuffer8& out,
                   QString* error = nullptr);
