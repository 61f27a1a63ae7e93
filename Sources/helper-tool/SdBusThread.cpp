/*
 * Posted tasks go into a queue under a lock, and an eventfd wakes the bus thread, which moves them
 * to a queue of its own and runs them once the connection is ready. Between tasks that thread lets
 * sd-bus work until it has nothing left to do, then sleeps in poll() on the eventfd and the bus
 * socket together. Only the inbox and the stop flag are shared; the connection needs no lock
 * because the bus thread alone uses it.
 */
#include "SdBusThread.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace quillmoor::helper {
namespace {

// How long poll() may sleep until sd-bus's next deadline (a reply's time-out, the end of authentication),
// which it gives on CLOCK_MONOTONIC; -1 when it has none.
int msUntil(uint64_t deadlineUs) {
    if (deadlineUs == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1'000'000u + static_cast<uint64_t>(now.tv_nsec) / 1'000u;
    if (deadlineUs <= nowUs) return 0;
    // Rounded up: a deadline 1 µs away gives 1 ms, where rounding down would give 0 and make
    // poll() spin until it passed.
    const uint64_t ms = (deadlineUs - nowUs + 999u) / 1'000u;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

}  // namespace

SdBusThread::SdBusThread(std::string name, Open open)
    : name_(std::move(name)), open_(std::move(open)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wake_ >= 0) thread_ = std::thread([this] { run(); });
}

SdBusThread::~SdBusThread() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
}

void SdBusThread::post(Task task) {
    {
        std::lock_guard guard(lock_);
        inbox_.push_back(std::move(task));
    }
    // The eventfd keeps its count, so a post that lands after the inbox was emptied but before
    // poll() still ends that sleep at once.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

void SdBusThread::run() {
    // Linux keeps 15 bytes of a thread's name.
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    // Posted and not yet run: they wait for the connection to be ready.
    std::deque<Task> waiting;
    for (;;) {
        bool stopping = false;
        {
            std::lock_guard guard(lock_);
            // Moved out so that tasks run without lock_ held; one that posts another would
            // otherwise deadlock.
            for (Task &task : inbox_) waiting.push_back(std::move(task));
            inbox_.clear();
            stopping = stopping_;
        }
        if (stopping) {
            // A connection still authenticating is not waited for: the remaining tasks get null.
            runAll(waiting, bus_ != nullptr && sd_bus_is_ready(bus_) > 0 ? bus_ : nullptr);
            close();
            return;
        }
        if (bus_ == nullptr && !waiting.empty()) bus_ = open_();
        if (bus_ != nullptr && sd_bus_is_ready(bus_) > 0) runAll(waiting, bus_);
        if (bus_ != nullptr) {
            int processed = 0;
            // One call handles at most one step, and messages already read into memory would not
            // wake poll(), so it repeats until 0.
            while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
            }
            if (processed < 0 || sd_bus_is_open(bus_) <= 0) close();
        }
        if (bus_ == nullptr) {
            runAll(waiting, nullptr);
        } else if (!waiting.empty() && sd_bus_is_ready(bus_) > 0) {
            // Sleeping here could leave the waiting tasks stuck, with no event due to wake the
            // thread.
            continue;  // it became ready while processing
        }
        waitForWork();
    }
}

void SdBusThread::runAll(std::deque<Task> &tasks, sd_bus *bus) {
    while (!tasks.empty()) {
        Task task = std::move(tasks.front());
        tasks.pop_front();
        task(bus);
    }
}

void SdBusThread::close() {
    // Calls still waiting for a reply end with their slots, whose owners hear of it there.
    bus_ = sd_bus_close_unref(bus_);
}

void SdBusThread::waitForWork() {
    pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
    int timeoutMs = -1;
    if (bus_ != nullptr) {
        const int events = sd_bus_get_events(bus_);
        fds[1] = {sd_bus_get_fd(bus_), static_cast<short>(events > 0 ? events : 0), 0};
        uint64_t deadlineUs = UINT64_MAX;
        if (sd_bus_get_timeout(bus_, &deadlineUs) >= 0) timeoutMs = msUntil(deadlineUs);
    }
    const int ready = ::poll(fds, bus_ != nullptr ? 2 : 1, timeoutMs);
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        // One read resets the count to 0 however many posts raised it; the next round takes the
        // whole inbox.
        [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
    }
}

}  // namespace quillmoor::helper
