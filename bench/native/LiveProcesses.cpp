/*
 * Brings the live process count towards a target by forking children that only sleep, or by
 * killing some of them. One shared pool keeps the children between calls and ends them at exit, so
 * each request forks or kills only the difference from what /proc lists.
 */
#include "LiveProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProcFs.h"

namespace quillmoor::bench {

namespace {

bool smoke() {
    const char *value = std::getenv("QLM_BENCH_SMOKE");
    return value != nullptr && *value != '\0';
}

class Sleepers {
public:
    static Sleepers &shared() {
        static Sleepers sleepers;
        return sleepers;
    }
    size_t resizeTo(size_t target) {
        size_t present = LiveProcesses::listPids().size();
        // Only the pool's own children are ended, so the total stays above a target lower than the
        // other processes' count.
        while (present > target && !children_.empty()) {
            end(children_.back());
            children_.pop_back();
            --present;
        }
        // Read before the fork: a child whose parent died before prctl took effect gets no death
        // signal, and sees a different parent here.
        const pid_t parent = ::getpid();
        for (; present < target; ++present) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) {
                    ::_exit(0);
                }
                for (;;) {
                    ::pause();
                }
            }
            if (child < 0) {
                break;  // out of processes: measure with what there is
            }
            children_.push_back(child);
        }
        return LiveProcesses::listPids().size();
    }
    ~Sleepers() {
        // All are signalled before the first wait, so they exit side by side.
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : children_) {
            reap(child);
        }
    }
    Sleepers(const Sleepers &) = delete;
    Sleepers &operator=(const Sleepers &) = delete;

private:
    Sleepers() = default;
    static void end(pid_t child) {
        ::kill(child, SIGKILL);
        reap(child);
    }
    static void reap(pid_t child) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    std::vector<pid_t> children_;
};

}  // namespace

size_t LiveProcesses::ensure(size_t target) {
    // In a smoke run 2,000 becomes 100, and 8,000 or more becomes 400.
    return Sleepers::shared().resizeTo(smoke() ? std::min<size_t>(target / 20, 400) : target);
}

std::vector<int32_t> LiveProcesses::listPids() {
    std::vector<int32_t> pids = native::ProcFs("/proc").listPids();
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace quillmoor::bench
