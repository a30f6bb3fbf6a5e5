#pragma once
// The status pixels one command's engine calls changed, for the overlay's update.

#include "engine/EngineTypes.h"

#include <QRect>
#include <QSize>

/// Collects, call by call, the rectangle a session publishes for the status pixels its last
/// operation changed (SvSession's dirty rectangle, status-image pixels). A call that did not
/// succeed took its change back and adds nothing (its session still shows an older
/// operation's rectangle); one that killed the library may have left any pixel changed.
/// Written in a command's execute (engine thread), read in its hasFinished.
class StatusChange {
public:
    /// After a status call on session that answered code.
    void add(const SvSession* session, int code);
    /// Any pixel may have changed.
    void addEverything() { everything_ = true; }
    /// The changed pixels within an image of size: empty when none changed.
    QRect within(QSize size) const;

private:
    QRect rect_;
    bool everything_ = false;
};
