#pragma once
// Writing cut-outs at the image's depth: PNG or TIFF with straight alpha, 8 or 16 bits per
// channel, PNG through io/CutoutPng (on several threads), TIFF through libtiff. Every write goes to a temporary file beside the
// target that replaces it only when complete, so a failed write keeps an old file whole.

#include "io/CheckedWrites.h" // failFileWritesAfterForTesting
#include "io/HeldFolder.h"
#include "io/RgbaView.h"

#include <QString>

/// The cut-out file formats; the values are FileHandler's exportType.
enum class CutoutFormat : int { Png = 0, Tiff = 1 };

/// Writes the pixels (memory order blue, green, red, alpha) as an RGBA file at their depth.
/// False on any failure, with the reason in *error when given (the system's words where it
/// gave one, "No space left on device"); the target is then as it was.
bool writeRgbaFile(const RgbaView8& view, const QString& path, CutoutFormat format, QString* error = nullptr);
bool writeRgbaFile(const RgbaView16& view, const QString& path, CutoutFormat format, QString* error = nullptr);
/// The same into the file `name` of a held folder: made and renamed there relative to the
/// folder's descriptor, so a link or a folder swapped in on the way since the folder was
/// held is not followed (FolderSaveFile).
bool writeRgbaFile(const RgbaView8& view, const HeldFolder& folder, const QString& name, CutoutFormat format,
                   QString* error = nullptr);
/// Whether the pixels could be written to `name` in `folder` now: the whole file is written
/// into the folder unnamed, synced and dropped, and the name is looked up (so a name too long
/// fails here); the name is never made and an old file of it never touched. False with the
/// reason.
bool tryRgbaFile(const RgbaView8& view, const HeldFolder& folder, const QString& name, CutoutFormat format,
                 QString* error = nullptr);

/// The box of a cut-out that could not be written: "Could not save cut-out to file\n%1\n\n%2"
/// with the reason (through Prompter, the product's name as title). GUI thread.
void tellCutoutNotSaved(const QString& fileName, const QString& error);
