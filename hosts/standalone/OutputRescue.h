#pragma once
// When the control file's output cannot be written at the end of a run, the cut-out the user
// made is not simply lost: they are told why and may save it somewhere else.

#include "io/RgbaView.h"

#include <QString>

/// Tells the user that `failedPath` could not be written (with `reason`) and offers to save
/// the pixels elsewhere as PNG, asking again after a cancelled dialog or a failed write,
/// until the cut-out is saved or the user gives it up with Discard. True when it was saved
/// elsewhere. Through Prompter and FileDialogs; GUI thread, a toolkit application running.
bool offerToSaveElsewhere(const RgbaView8& pixels, const QString& failedPath, const QString& reason);
