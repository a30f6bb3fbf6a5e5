#pragma once
// Files the program must refuse to read, and quickly: a pipe named like an image (whose open
// would block until a writer comes), and a PNG whose header claims far more pixels than its
// few bytes hold.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace refusedfiles {

/// A pipe at path for as long as it lives. Should a reader block on it (the fault these
/// files catch), a helper opens its other end after a few seconds, so that reader sees an
/// empty file instead of hanging the test, and rescued() says so.
class Fifo {
public:
    explicit Fifo(const QString& path) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        helper_ = std::thread([this] { rescueBlockedReader(); });
    }
    ~Fifo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        helper_.join();
        ::unlink(path_.constData());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return made_; }
    bool rescued() const { return rescued_; }

private:
    void rescueBlockedReader()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (wake_.wait_for(lock, std::chrono::seconds(3), [this] { return done_; }))
                return;
            // Succeeds only while a reader has the pipe open (or waits in its open).
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                rescued_ = true;
                ::close(fd);
            }
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> rescued_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread helper_;
};

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/// A valid PNG header claiming width x height pixels of the colour type (2 RGB, 6 RGBA) and
/// depth, one short row of image data and the end: a few hundred bytes that claim gigabytes.
inline QByteArray claimedPng(std::uint32_t width, std::uint32_t height, int depth, int colourType)
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    const auto be32 = [](std::uint32_t v) {
        const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        png += be32(std::uint32_t(data.size())) + body + be32(crc32(body));
    };
    chunk("IHDR", be32(width) + be32(height) + QByteArray(1, char(depth)) + QByteArray(1, char(colourType))
                      + QByteArray(3, '\0'));
    chunk("IDAT", QByteArray::fromHex("789c030000000001"));
    chunk("IEND", {});
    return png;
}

} // namespace refusedfiles
