#pragma once

class QWidget;

/// The options panel of the tools that have no options: one shared widget with a vertical
/// layout holding only a stretch, made on first use. Every later call answers the same widget
/// while it lives (an options bar that takes it owns it; after its deletion the next call
/// makes a new one). GUI thread.
QWidget* emptyToolOptionsWidget();
