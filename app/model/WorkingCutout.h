#pragma once
// The cut-out file of the working image: its pixels at their depth through the writers of
// io/CutoutWriter, the 0..32768 type widened first.

#include "io/CutoutWriter.h"

#include <QString>

class TsSourceImage;

/// The file of a working image's cut-out: pixel type 1 at 8 bits, 2 at 16 bits, 3 widened to
/// 0..65535 first. False with the reason in *error when given. Touches nothing but the
/// image's pixels and the file: any thread, while no one writes the pixels.
bool writeCutoutFile(const TsSourceImage& working, const QString& fileName, CutoutFormat format,
                     QString* error = nullptr);
/// Writes a working image's cut-out: pixel type 1 at 8 bits, 2 at 16 bits, 3 widened to
/// 0..65535 through a full-range copy first. An image that is not valid answers false at
/// once, without a message; a failed write shows "Could not save cut-out to file\n%1\n\n%2"
/// with the reason (through Prompter, the product's name as title) and answers false. The
/// 8-bit PNG write shows "Saving cut-out %1..." in the status bar for 2 s. GUI thread.
bool writeCutout(TsSourceImage& working, const QString& fileName, CutoutFormat format);
