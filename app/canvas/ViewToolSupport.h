#pragma once
// What the hand, zoom, pipette, clean and preview tools share.

#include <QCursor>
#include <QIcon>
#include <QString>

class KwTool;

namespace viewtools {

/// Registers the application's image resources (they live in a static library); repeated
/// calls do nothing.
void loadResources();

/// An icon from the image resources.
QIcon toolIcon(const QString& path);

/// A cursor from two one-bit resources (black in the bitmap: black; black in the mask:
/// opaque) with its hot spot: cursorFromBitmaps, as a value.
QCursor bitmapCursor(int hotX, int hotY, const QString& bitmap, const QString& mask);

/// The model holds an image and (x, y) lies in its display rectangle (0, 0, width, height).
bool insideImage(double x, double y);

/// A spring tool's return tool: the previous tool's own return tool when it has one, else
/// the previous tool, so a chain of spring tools returns to the first.
KwTool* returnToolAfter(KwTool* previous);

/// Announces a cursor through KwModel::cursorChanged while tool is the current tool.
void announceCursor(const KwTool* tool, const QCursor& cursor);

} // namespace viewtools
