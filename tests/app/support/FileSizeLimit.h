#pragma once
// A device that fills up part way, for the process that makes one: while a FileSizeLimit
// lives, no file may grow beyond its bytes. The write that crosses the limit is cut short and
// the next one fails with EFBIG ("File too large"), as a full disk cuts a write short and then
// answers ENOSPC. It needs no privileges and no mount, and reaches the writes the toolkit and
// the image libraries make themselves, buffered or not.

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        active_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = active_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
        EXPECT_TRUE(active_) << "the file size limit could not be set";
    }
    ~FileSizeLimit()
    {
        if (active_)
            setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool active_ = false;
};
