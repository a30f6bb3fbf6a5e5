/*
 * Maps each engine call's percentages onto its share of one bar, with the highest point kept in an
 * atomic so that concurrent reports never lower it.
 */
#include "engine/CommandProgress.h"

#include <algorithm>

void CommandProgress::reset()
{
    from_.store(0, std::memory_order_relaxed);
    to_.store(100, std::memory_order_relaxed);
    shown_.store(0, std::memory_order_relaxed);
}

void CommandProgress::setShare(int from, int to)
{
    from = std::clamp(from, 0, 100);
    from_.store(from, std::memory_order_relaxed);
    to_.store(std::clamp(to, from, 100), std::memory_order_relaxed);
}

int CommandProgress::map(int percent)
{
    const int from = from_.load(std::memory_order_relaxed);
    const int to = to_.load(std::memory_order_relaxed);
    // With a share of 40 to 80, a report of 50 gives 40 + 40 * 50 / 100 = 60.
    const int point = from + (to - from) * std::clamp(percent, 0, 100) / 100;
    int shown = shown_.load(std::memory_order_relaxed);
    // A failed exchange reloads shown, so the loop ends once another thread has stored an equal or
    // higher point.
    while (point > shown && !shown_.compare_exchange_weak(shown, point, std::memory_order_relaxed)) {
    }
    return std::max(point, shown);
}
