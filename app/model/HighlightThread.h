#pragma once

#include <QImage>
#include <QRect>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>

/// A worker that tests every pixel of a rectangle against a colour selection and writes
/// the one-bit highlight. The thread never touches a shared image: it reads its own copies
/// of the workspace and status images and writes a private result started from the current
/// highlight, which the owner takes on the GUI thread after finished (a stopped run's
/// result is to be dropped). Inputs are set only while the thread is idle.
class HighlightThread : public QThread {
    Q_OBJECT
public:
    struct AbortException : std::exception {
        const char* what() const noexcept override { return "highlight stopped"; }
    };

    /// The channel values of a pixel, and whether the selection holds them.
    using PixelTest = bool (*)(const HighlightThread& self, QRgb rgb);

    std::uint8_t statusesViewed = 15;
    /// Mono, the workspace's size; started from the current highlight.
    QImage resultImage;
    QImage sourceImage;
    QImage statusImage;
    /// Optional shape placed by its offset; mask index 0 lies outside.
    QImage maskImage;
    /// Inclusive corners; (0, 0, -1, -1) walks nothing. Clipped to the images by run.
    QRect rect{0, 0, 0, 0};
    std::atomic<bool> stopRequested{false};

    /// Sets the inputs (copies detach from the caller's images) and starts at low priority.
    void startOver(const QImage& result, const QImage& source, const QImage& status, const QImage& mask,
                   const QRect& area, std::uint8_t statuses);
    /// Sets stopRequested and joins.
    void stop();
    /// Waits for the run to end; everything the run wrote is visible afterwards. (The
    /// toolkit's wait alone gives no ordering a race checker can see once the thread has
    /// finished.)
    void join();
    /// After finished or join: whether the last run walked to its end.
    bool completed() const { return ended_.load(std::memory_order_acquire) == Completed; }
    /// The number of the run startOver began last (owner's thread only).
    quint64 currentRun() const { return run_; }

signals:
    /// The last thing a run does, with the run's number. Owners listen to this rather than
    /// to QThread::finished: the toolkit emits that after run() has returned, from code whose
    /// ordering with the owner's later delete a race checker cannot see. A stopped run's
    /// signal may arrive after the next run has started: its number tells it apart.
    void runEnded(quint64 number);

protected:
    void run() override;
    /// The test for the current channel(s); null when they have none.
    virtual PixelTest pixelTest() const = 0;

private:
    void walk(PixelTest test);
    enum Ending { Running, Completed, Stopped };
    // Stored last by the run (release), read by the owner (acquire).
    std::atomic<int> ended_{Stopped};
    // Set by startOver before the thread starts, so the run reads it without a race.
    quint64 run_ = 0;
};

class Set1DThread : public HighlightThread {
    Q_OBJECT
public:
    std::array<bool, 256> selection{};
    int channel = 0;

protected:
    PixelTest pixelTest() const override;
};

class Set2DThread : public HighlightThread {
    Q_OBJECT
public:
    Set2DThread();
    /// 256 x 256 Mono: x the horizontal value, y the vertical value.
    QImage selection;
    int horizontalChannel = 0;
    int verticalChannel = 1;

protected:
    PixelTest pixelTest() const override;
};
