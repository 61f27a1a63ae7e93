#include "Application/QuitDeadline.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

namespace quillmoor::appkit {

namespace {

constexpr char kArm = 'a';
constexpr char kStandDown = 's';

// The next byte on `fd`, or 0 when none came within `timeoutMs` (-1: no limit) or the pipe broke.
char nextByte(int fd, int timeoutMs) {
    pollfd ready{fd, POLLIN, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (polled <= 0) return 0;
    char byte = 0;
    ssize_t count = 0;
    while ((count = ::read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return count == 1 ? byte : kStandDown;
}

}  // namespace

void QuitDeadline::endNow() {
    // The write may block for good. An alarm ends the process from whichever thread takes it (this one,
    // blocked, at least takes it), and the write ends with the process. Nothing else in the program uses
    // the alarm, and nothing after this needs it.
    struct sigaction action {};
    action.sa_handler = [](int) { ::_exit(0); };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    const itimerval wait{{0, 0}, {0, static_cast<suseconds_t>(std::chrono::microseconds(kNoteWait).count())}};
    ::setitimer(ITIMER_REAL, &wait, nullptr);
    static constexpr char kNote[] = "quillmoor-explorer: the orderly end took too long; ending now\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
    ::_exit(0);
}

QuitDeadline::QuitDeadline(std::chrono::milliseconds limit, End end) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    watcher_ = std::thread([this, limit, end = std::move(end)] { watch(limit, end); });
}

QuitDeadline::~QuitDeadline() {
    if (!watcher_.joinable()) return;
    const char byte = kStandDown;
    while (::write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

bool QuitDeadline::arm() const noexcept {
    if (pipe_[1] < 0) return false;
    const int savedErrno = errno;
    // The steady clock reads CLOCK_MONOTONIC, which a signal handler may call.
    int64_t unset = 0;
    armedAt_.compare_exchange_strong(unset, std::chrono::steady_clock::now().time_since_epoch().count());
    const char byte = kArm;
    const bool written = ::write(pipe_[1], &byte, 1) == 1;
    errno = savedErrno;
    return written;
}

void QuitDeadline::endHereIfSignalled(int status) const noexcept {
    if (wasArmed()) ::_exit(status);
}

void QuitDeadline::watch(std::chrono::milliseconds limit, const End &end) const {
    if (nextByte(pipe_[0], -1) != kArm) return;
    // Further signals write more arming bytes; they neither restart nor stop the clock.
    const auto due = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(armedAt_.load())) + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const char byte = nextByte(pipe_[0], static_cast<int>(left.count()));
        if (byte == kStandDown) return;
    }
    end();
}

}  // namespace quillmoor::appkit
