#pragma once

class QCursor;
class QString;

/// A new cursor (owned by the caller) from two one-bit resource images, the bitmap and its
/// mask (dark pixels are set bits), with the hot spot (x, y). A resource that does not load
/// gives an empty bitmap, which the toolkit shows as a blank cursor.
QCursor* cursorFromBitmaps(int x, int y, const QString& bitmapPath, const QString& maskPath);

/// Registers the panels' images (cursors, navigator icons, swap arrow) and the shared
/// images (the checker tile) once; the static library needs it before a resource loads.
void initPanelResources();
