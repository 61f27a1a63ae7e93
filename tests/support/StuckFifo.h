// A FIFO nobody reads or writes: opening it blocks until the test lets go, the way a file on a mount that
// stopped answering holds whoever opens it. A watchdog lets go on its own after a while, so code that waits
// on the open from the thread under test ends the test with a failure instead of hanging it; the while is
// long, so a slow machine never looks like such code.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmoor::testing {

class StuckFifo {
public:
    // Shared, so a writer still stuck when the test fails never outlives what it refers to.
    static std::shared_ptr<StuckFifo> make(const QString &fileName,
                                           std::chrono::milliseconds watchdog = std::chrono::seconds(30)) {
        return std::shared_ptr<StuckFifo>(new StuckFifo(fileName, watchdog));
    }

    ~StuckFifo() {
        release();
        if (watchdog_.joinable()) watchdog_.join();
        if (reader_ >= 0) ::close(reader_);
    }
    StuckFifo(const StuckFifo &) = delete;
    StuckFifo &operator=(const StuckFifo &) = delete;

    QString path() const { return path_; }

    // Any thread: opens the FIFO for writing (blocking until released) and closes it again without writing.
    // False when the open failed.
    bool openForWriting() {
        const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        opensReturned_.fetch_add(1);
        return fd >= 0;
    }

    // Lets every open return, now and later: a reading end is opened and held (for writers), and a writing
    // end opened and closed at once (a reader waiting then reads an empty file).
    void release() {
        {
            const std::lock_guard lock(mutex_);
            if (released_) return;
            released_ = true;
            reader_ = ::open(path_.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        changed_.notify_all();
    }

    bool releasedByWatchdog() const { return releasedByWatchdog_.load(); }
    int opensReturned() const { return opensReturned_.load(); }

    // Waits (without running events) until `count` writers' opens have returned; false on time-out.
    bool waitForOpens(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (opensReturned_.load() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    StuckFifo(const QString &fileName, std::chrono::milliseconds watchdog)
        : path_(folder_.filePath(fileName)) {
        ::mkfifo(path_.toLocal8Bit().constData(), 0600);
        watchdog_ = std::thread([this, watchdog] {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, watchdog, [this] { return released_; })) return;
            lock.unlock();
            releasedByWatchdog_ = true;
            release();
        });
    }

    QTemporaryDir folder_;
    QString path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int reader_ = -1;
    std::atomic<bool> releasedByWatchdog_{false};
    std::atomic<int> opensReturned_{0};
    std::thread watchdog_;
};

}  // namespace quillmoor::testing
