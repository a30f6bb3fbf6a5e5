/*
 * Carries termination signals from the signal handler into the event loop through a pipe. The pipe
 * and the previous handlers are file-wide, since the handler has no object to work with; a pipe
 * end of 0 or more also marks that an instance is in place.
 */
#include "SignalClose.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

int pipeEnds[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

extern "C" void onTerminationSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1); // full pipe: one is pending anyway
    errno = saved;
}

bool openPipe()
{
    // Non-blocking at both ends: the handler must not wait on a full pipe, and drain's loop must
    // end once the pipe is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    pipeEnds[0] = pipeEnds[1] = -1;
    return false;
}

void closePipe()
{
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

bool installHandlers()
{
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, &previousTerm) == 0
        && ::sigaction(SIGINT, &action, &previousInt) == 0;
}

} // namespace

SignalClose::SignalClose(std::function<void()> onSignal) : onSignal_(std::move(onSignal))
{
    // A second instance stays without a notifier, so its destructor leaves the first one's
    // handlers and pipe alone.
    if (pipeEnds[0] >= 0 || !openPipe())
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalClose::drain);
    installed_ = installHandlers();
}

SignalClose::~SignalClose()
{
    if (!notifier_)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    // Goes after the handlers are put back and before its descriptor is closed.
    delete notifier_;
    closePipe();
}

// Several signals before the loop comes round make one call: the window closes once.
void SignalClose::drain()
{
    char bytes[64];
    bool any = false;
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && onSignal_)
        onSignal_();
}
