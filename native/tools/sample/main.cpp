// quillmoor-sample PID SECONDS -f OUTPUT: samples every thread's call stack of one process at a fixed
// rate for the given time and writes the call tree with sample counts to OUTPUT.
// Exit codes: 0 written, 1 bad arguments, 2 no such process, 3 tracing refused, 4 nothing sampled or
// the output could not be written.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "CallTree.h"
#include "StackSampler.h"

using quillmoor::sample::CallTree;
using quillmoor::sample::StackSampler;

namespace {

// At 50 Hz the main loop's interval is 1000000000 / 50 = 20000000 ns, or 20 ms, so SECONDS = 2
// gives at most 100 rounds.
constexpr int kRateHz = 50;
constexpr long kMaxSeconds = 3600;

int usage() {
    std::fprintf(stderr, "usage: quillmoor-sample PID SECONDS -f OUTPUT\n");
    return 1;
}

// Accepts a whole decimal number from low to high and nothing after it. `out` is written only on
// success, so a caller's value survives a rejected text.
bool parseNumber(const char *text, long low, long high, long &out) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // strtol reports its failures in three ways: errno for a value too big for long, end == text
    // when no digit was read, and a leftover character for text such as "12x".
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The deadline is absolute, so a sleep broken by a signal is simply started again without adding
// time. A deadline already past returns at once.
void sleepUntil(int64_t deadlineNs) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// write may take fewer bytes than asked, so `done` moves on by what was taken and the loop offers
// the rest. On false, errno still holds the cause for the caller's message.
bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    long pid = 0;
    long seconds = 0;
    // argc is tested first because the later operands read argv[1] to argv[4]. The pid's upper
    // bound is what makes the cast to int32_t below lossless.
    if (argc != 5 || std::strcmp(argv[3], "-f") != 0 || !parseNumber(argv[1], 1, INT32_MAX, pid) ||
        !parseNumber(argv[2], 1, kMaxSeconds, seconds) || argv[4][0] == '\0') {
        return usage();
    }
    // The threads we hold stopped are let go by the kernel if we die; do not outlive the caller.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    StackSampler sampler(static_cast<int32_t>(pid));
    // attach() gives 0 or an errno value, which is mapped here to the exit codes: ESRCH to 2,
    // EPERM and EACCES to 3, the rest to 4.
    if (const int error = sampler.attach(); error != 0) {
        if (error == ESRCH) {
            std::fprintf(stderr, "Process %ld does not exist.\n", pid);
            return 2;
        }
        if (error == EPERM || error == EACCES) {
            std::fprintf(stderr,
                         "Not permitted to trace process %ld (%s). Only your own processes can be sampled, and the "
                         "kernel's ptrace policy (kernel.yama.ptrace_scope) or another tracer may forbid it.\n",
                         pid, std::strerror(error));
            return 3;
        }
        std::fprintf(stderr, "Cannot sample process %ld: %s\n", pid, std::strerror(error));
        return 4;
    }

    CallTree tree;
    const std::string name = sampler.processName();
    const int64_t interval = 1000000000 / kRateHz;
    const int64_t start = monotonicNs();
    const int64_t end = start + seconds * 1000000000;
    // Deadlines are counted from `start`, not from the end of the last sample, so the time a
    // sample takes does not add up as drift.
    int64_t next = start;
    bool alive = true;
    while (alive && next < end) {
        alive = sampler.sampleOnce(tree);
        next += interval;
        sleepUntil(next);
    }
    // A process that ended early still gets its report if at least one stack was counted; only an
    // empty tree is an error.
    if (tree.totalSamples() == 0) {
        std::fprintf(stderr, "No stack of process %ld could be sampled.\n", pid);
        return 4;
    }

    std::string text = "Sampling process " + std::to_string(pid) + " (" + name + ") for " + std::to_string(seconds) +
                       " s at " + std::to_string(kRateHz) + " Hz: " + std::to_string(tree.totalSamples()) +
                       " stacks" + (alive ? "" : "; the process ended") + ".\n\nCall graph:\n" + tree.render();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. Mode 0600
    // applies only to a file created here; an existing one is emptied and keeps its mode.
    const int fd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The result of close counts too, because some file systems report a failed write only then.
    // The tests stop at the first failure, so errno belongs to that call.
    if (fd < 0 || !writeAll(fd, text) || ::close(fd) != 0) {
        std::fprintf(stderr, "Cannot write %s: %s\n", argv[4], std::strerror(errno));
        return 4;
    }
    return 0;
}
