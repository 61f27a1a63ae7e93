#include "LiveProcesses.h"

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProcFs.h"

namespace quillmoor::bench {

namespace {

class Sleepers {
public:
    Sleepers() {
        const size_t present = LiveProcesses::listPids().size();
        const pid_t parent = ::getpid();
        for (size_t i = present; i < LiveProcesses::kTarget; ++i) {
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
    }
    ~Sleepers() {
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : children_) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Sleepers(const Sleepers &) = delete;
    Sleepers &operator=(const Sleepers &) = delete;

private:
    std::vector<pid_t> children_;
};

}  // namespace

void LiveProcesses::ensure() { static const Sleepers sleepers; }

std::vector<int32_t> LiveProcesses::listPids() {
    std::vector<int32_t> pids = native::ProcFs("/proc").listPids();
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace quillmoor::bench
