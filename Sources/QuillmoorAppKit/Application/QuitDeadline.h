// How long the program's orderly end may take once a termination signal has asked for it. The quit runs on
// the GUI thread, which may be inside a long piece of work (the window of a document with 90,000 rows being
// built, a whole subtree of them opened) that no event can interrupt; a watcher thread ends the process when
// the limit passes, whatever the GUI thread is doing then.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace quillmoor::appkit {

class QuitDeadline {
public:
    // Called on the watcher thread when the limit has passed; it must end the process or return at once.
    using End = std::function<void()>;

    // Ends the process at once with status 0: child tools end on their closed input, and nothing else of
    // the orderly end is owed to anyone outside the process. A note saying so goes to standard error if it
    // can be written within `kNoteWait`: a full pipe nobody reads, or a terminal held by flow control,
    // does not hold the end.
    static void endNow();
    static constexpr std::chrono::milliseconds kNoteWait{100};

    QuitDeadline(std::chrono::milliseconds limit, End end = endNow);
    // Stands the watcher down without waiting for the limit. The program keeps its own for good, so that
    // the limit covers the whole end.
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline &) = delete;
    QuitDeadline &operator=(const QuitDeadline &) = delete;

    // Async-signal-safe: starts the clock; later calls change nothing. False if the watcher could not be set up.
    bool arm() const noexcept;
    // A termination signal has asked for the end.
    bool wasArmed() const noexcept { return armedAt_.load() != 0; }
    // Once a termination signal has asked for the end and what must be kept is written, ends the process here
    // with `status`: what is left of the orderly end (freeing the window and the stores) is owed to no one
    // outside, and the kernel does it faster. Returns at once when no signal came.
    void endHereIfSignalled(int status) const noexcept;

private:
    void watch(std::chrono::milliseconds limit, const End &end) const;

    int pipe_[2] = {-1, -1};
    // When the first arming came, in steady-clock ticks, 0 until then: a loaded machine may wake the watcher
    // late, and the limit counts from the signal.
    mutable std::atomic<int64_t> armedAt_{0};
    static_assert(std::atomic<int64_t>::is_always_lock_free);
    std::thread watcher_;
};

}  // namespace quillmoor::appkit
