#pragma once
#include "progress/NxUI.h"
#include "progress/SvExCancel.h"

#include <atomic>
#include <string>

namespace sorvane {

/// A stop that one thread asks for and work on other threads obeys. As the progress target
/// of that work it raises SvExCancel from the first report after request(), so work that
/// reports (the floods report every few ten thousand steps) stops within a few
/// milliseconds. Safe to report to from several threads at once.
class StopRequest final : public dravik::utility::NxUI {
public:
    void request() { stop_.store(true, std::memory_order_relaxed); }
    bool requested() const { return stop_.load(std::memory_order_relaxed); }

    /// Raises SvExCancel once a stop was asked for.
    void check() const
    {
        if (requested())
            throw SvExCancel{};
    }
    void progress(float, const std::string&) override { check(); }

private:
    std::atomic<bool> stop_{false};
};

} // namespace sorvane
