#pragma once

#include <QDateTime>

/// The application's source of the current local time: log time stamps, log file names, the
/// pruning of old logs and the reminder times of later checks read it. Tests install a fixed
/// clock so that dates do not depend on the day the test runs.
class Clock {
public:
    virtual ~Clock() = default;
    /// The current local date and time. Any thread.
    virtual QDateTime now() const;

    /// The installed clock: the system clock unless a test replaced it. Any thread.
    static const Clock& current();
    /// Makes `clock` the current one (not owned; nullptr restores the system clock). Tests
    /// only, while no other thread reads the clock.
    static void setForTesting(const Clock* clock);
};

/// A clock that stands still at a given time until it is set again.
class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime& time) : time_(time) {}
    QDateTime now() const override { return time_; }
    void set(const QDateTime& time) { time_ = time; }

private:
    QDateTime time_;
};
