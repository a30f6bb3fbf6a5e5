#pragma once
// The toolkit's plug-ins that every application test case loads: the offscreen platform (the one
// usePrivateTestFolders selects) and the image formats (the first image read or written loads
// them all).

/// Loads those plug-ins' libraries without starting any of them (no toolkit object is made), so
/// that the application object of each case forked from this process finds them mapped and
/// relocated. Missing files are passed over. Before the first case; the case runner's LoadOnce.
void loadToolkitPlugins();
