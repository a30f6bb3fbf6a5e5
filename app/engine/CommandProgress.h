#pragma once

#include <atomic>

/// The bar of one command, from the engine's percentages: a command that makes several
/// engine calls gives each its share of the bar (each call reports 0 to 100 of its own, and
/// ends on 100), and the bar never goes back within the command.
///
/// reset() runs on the GUI thread before the command's thread starts; setShare() on the
/// engine thread between engine calls; map() wherever the engine reports from (the engine
/// thread, analysis workers).
class CommandProgress {
public:
    /// A new command: share 0..100, bar at 0.
    void reset();
    /// The engine's next reports fill [from, to] of the bar (0 <= from <= to <= 100).
    void setShare(int from, int to);
    /// The bar for an engine report of percent (0..100): the share's point, never below what
    /// the command showed before.
    int map(int percent);

private:
    std::atomic<int> from_{0};
    std::atomic<int> to_{100};
    std::atomic<int> shown_{0};
};
