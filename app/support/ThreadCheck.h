#pragma once
// What ThreadSanitizer cannot check in the toolkit, marked where it happens. The toolkit's
// libraries are not instrumented and synchronise through futex-based mutexes and semaphores
// the checker cannot see, so their own bookkeeping across threads reads as races. In every
// other build these do nothing.

/// Around a queued signal emitted from a worker thread: the toolkit appends the event to the
/// receiving thread's posted-event list under its own lock. The worker's accesses in between
/// are not recorded (the emit touches nothing of the program's but the signal's arguments,
/// copied into the event).
class ToolkitPostScope {
public:
    ToolkitPostScope();
    ~ToolkitPostScope();
    ToolkitPostScope(const ToolkitPostScope&) = delete;
    ToolkitPostScope& operator=(const ToolkitPostScope&) = delete;
};

/// The toolkit's global thread pool runs only the toolkit's own tasks (image conversion and
/// smooth scaling; the program starts none there): its threads are made unchecked and kept
/// until the last recheckToolkitThreadPool (at the latest when the application object
/// goes), so that no new, checked one replaces them. Counted: nested pairs act once. Call
/// with the application object made (the test programs' main does); GUI thread.
void uncheckToolkitThreadPool();
/// Checks the pool's threads again after the last unchecking user (a thread must not end
/// unchecked).
void recheckToolkitThreadPool();
