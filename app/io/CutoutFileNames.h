#pragma once
// The names cut-outs are saved under: the default name, the Save As filters and the rules
// that make a chosen name one the writers can honour.

#include "io/CutoutWriter.h"

#include <QString>

/// The Save As filters, PNG first: "Portable Network Graphics (*.png);;Tagged Image File
/// Format (*.tif)" (not translated).
QString exportFileFilters();

/// The extension a filter offers: from its last "." up to, not including, its last
/// character (".png" of "Portable Network Graphics (*.png)"); empty when it has no ".".
QString filterExtension(const QString& filter);

/// The image's absolute folder, its name without the last suffix and "Cutout"
/// (translated): /pics/holiday.beach.jpg gives /pics/holiday.beachCutout. An empty name
/// gives "Cutout" in the current folder.
QString defaultCutoutFileName(const QString& imageFileName);

/// What a name chosen in the Save As dialog becomes.
struct CutoutFileChoice {
    QString fileName;                     ///< the name to write; empty when none was chosen
    CutoutFormat format = CutoutFormat::Png;
    bool adjusted = false;                ///< fileName is not the name chosen
    QString warning;                      ///< the Save As box's text when the suffix was replaced
};

/// The suffix picks the format: "png" PNG, "tif" or "tiff" TIFF, in any case. A name
/// without suffix gets the selected filter's extension (".png" when it offers none); any
/// other suffix is replaced by ".png", with the warning naming both file names.
CutoutFileChoice chooseCutoutFile(const QString& chosen, const QString& selectedFilter);
