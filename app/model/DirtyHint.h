#pragma once
// The two hints a repaint request (KwModel::rectDirty) carries to the canvas.

/// How far the canvas grows a dirty rectangle before repainting it.
enum DirtyHint : int {
    DirtyExact = 0,   ///< not at all
    DirtyGrow2 = 1,   ///< by 2 pixels (outlines)
    DirtyGrow4_5 = 2, ///< by 4.5 pixels (outlines with handles)
};

/// Whether the canvas drops its current Patch preview with the repaint.
enum PatchPreviewWanted : int {
    KeepPatchPreview = 0,
    DropPatchPreview = 1,
};
