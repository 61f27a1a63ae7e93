// A forked child for tests that need a live process of their own: it runs a body and never returns,
// dies with the test should the test abort, and is killed and reaped when the object ends.
#pragma once

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmoor::testing {

class ForkedChild {
public:
    template <typename Body>
    explicit ForkedChild(Body body) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that aborts
            body();
            ::_exit(0);
        }
    }
    ~ForkedChild() { stop(); }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    pid_t pid() const { return pid_; }

    // Kills and reaps the child, if it is still ours.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Waits for the child to end by itself or by a signal sent meanwhile; its wait status.
    int reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

inline void pauseForever() {
    for (;;) {
        ::pause();
    }
}

}  // namespace quillmoor::testing
