// A file bound over a packaged program's path in a mount namespace of its own, and run from there: the
// process's exe link names the packaged path while the file it runs is another. Needs root (a mount
// namespace); the child dies with the test should the test abort, and is killed and reaped at the end.
#pragma once

#include <chrono>
#include <csignal>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmoor::testing {

class BoundOverProgram {
public:
    // `file` bound over `packaged` and run as "sleep 300" (`packaged` must be a sleep, or take that argument).
    explicit BoundOverProgram(const std::string &file, std::string packaged = "/usr/bin/sleep")
        : packaged_(std::move(packaged)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Private first, so that the binding stays inside the new namespace.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(file.c_str(), packaged_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                ::_exit(2);
            }
            char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
            ::execve(packaged_.c_str(), argv, environ);
            ::_exit(127);
        }
        // Until the child runs the file (a bound for a child that never gets there, not a pace).
        for (int i = 0; i < 1000 && !running(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~BoundOverProgram() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    BoundOverProgram(const BoundOverProgram &) = delete;
    BoundOverProgram &operator=(const BoundOverProgram &) = delete;

    pid_t pid() const { return pid_; }
    const std::string &packagedPath() const { return packaged_; }
    // Whether the child runs `file` under the packaged path's name.
    bool running(const std::string &file) const {
        struct stat wanted {}, st {};
        char target[512] = {};
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        return ::stat(file.c_str(), &wanted) == 0 && ::stat(exe.c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
               st.st_ino == wanted.st_ino && ::readlink(exe.c_str(), target, sizeof target - 1) > 0 &&
               packaged_ == target;
    }

private:
    std::string packaged_;
    pid_t pid_ = -1;
};

}  // namespace quillmoor::testing
