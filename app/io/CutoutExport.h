#pragma once
// The two smaller exports: a cut-out flattened over the checkerboard as PNG, and the
// trimap written beside the image.

#include <QImage>
#include <QPixmap>
#include <QString>

/// The 80 × 80 checkerboard tile: white, with dark grey (128, 128, 128) 40 × 40 squares at
/// (40, 0) and (0, 40).
QPixmap cutoutBackgroundTile();

/// An RGB32 copy of the image over the tile repeated from (0, 0), so transparent parts
/// show the checkerboard.
QImage flattenedCutout(const QImage& image);

/// Writes flattenedCutout(image) as PNG, whatever the name's suffix, through a temporary
/// file beside the target. False when it could not be written, with the reason in *reason
/// when given; an old file is then kept.
bool writeFlattenedCutout(const QImage& image, const QString& fileName, QString* reason = nullptr);

/// "%1/%2_trimap.png": the image's absolute folder and its name without the last suffix.
QString trimapFileName(const QString& imageFileName);

/// The trimap's file alone: PNG at trimapFileName(imageFileName), overwriting without a
/// question; false with the reason. Any thread.
bool writeTrimapFile(const QImage& trimap, const QString& imageFileName, QString* reason);
/// The "Save Trimap" box: "Save trimap to\n%1\n\nOK" or "Failed: " and the reason. GUI thread.
void tellTrimapSaved(const QString& imageFileName, bool saved, const QString& reason);

/// Writes the trimap as PNG to trimapFileName(imageFileName), overwriting without a
/// question, and reports "Save trimap to\n%1\n\nOK" (or "Failed: " and the reason) in the
/// "Save Trimap" box through Prompter. The result of the write. GUI thread.
bool saveTrimap(const QImage& trimap, const QString& imageFileName);
