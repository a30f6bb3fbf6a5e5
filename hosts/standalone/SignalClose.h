#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT into a call on the GUI thread: the handler only writes a byte
/// into a pipe (all a signal handler may do), and a socket notifier on the pipe's other end
/// runs `onSignal` from the event loop. One instance at a time; the previous handlers come
/// back when it goes. Needs the toolkit's application object.
class SignalClose : public QObject {
    Q_OBJECT
public:
    explicit SignalClose(std::function<void()> onSignal);
    ~SignalClose() override;

    /// Whether the pipe and both handlers are in place.
    bool installed() const { return installed_; }

private:
    void drain();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};
