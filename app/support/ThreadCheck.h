#pragma once
// What ThreadSanitizer cannot check in the toolkit, marked where it happens. The toolkit's
// libraries are not instrumented and synchronise through futex-based mutexes and semaphores
// the checker cannot see, so their own bookkeeping across threads reads as races. In every
// other build these do nothing.

/// Around the emit of a queued signal from a worker thread, and nothing else: the toolkit
/// copies the arguments into an event it allocates and appends it to the receiving thread's
/// posted-event list under its own lock. The worker's accesses in between are not recorded,
/// so the arguments are evaluated before the scope opens, and the program connects no
/// receiver directly to such a signal (it would run inside the emit, unchecked).
class ToolkitPostScope {
public:
    ToolkitPostScope();
    ~ToolkitPostScope();
    ToolkitPostScope(const ToolkitPostScope&) = delete;
    ToolkitPostScope& operator=(const ToolkitPostScope&) = delete;
};

/// The toolkit's global thread pool runs only the toolkit's own tasks (image conversion and
/// smooth scaling; the program starts none there): its threads are made unchecked until each
/// one's own exit, and kept until the application object goes, so that no new, checked one
/// replaces them. Once per application object; later calls do nothing. Call with the
/// application object made (the test programs' main does); GUI thread.
void uncheckToolkitThreadPool();

/// The file dialog's information thread (the toolkit's QFileInfoGatherer, a QThread of its
/// own running only the toolkit's code) posts what it finds to the dialog's model: from now
/// on each such thread is unchecked from its started() to its finished(), both emitted on that
/// thread. Installs the toolkit's signal-spy hook, which sees every signal; nothing else
/// is left out. Once per process, any thread, before the first file dialog.
void uncheckToolkitFileInfoThreads();
