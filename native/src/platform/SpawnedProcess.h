// A child process started by absolute path with an explicit argument list, leading a process group
// of its own, with standard input and output on pipes and standard error on the null device.
// Every signal and exit check goes through a pidfd, and the leader is reaped only after its group
// has been signalled, so no signal can reach a reused pid or group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

class SpawnedProcess {
public:
    SpawnedProcess() = default;
    SpawnedProcess(SpawnedProcess &&other) noexcept { *this = std::move(other); }
    SpawnedProcess &operator=(SpawnedProcess &&other) noexcept;
    SpawnedProcess(const SpawnedProcess &) = delete;
    SpawnedProcess &operator=(const SpawnedProcess &) = delete;
    // Stops the child if it is still ours.
    ~SpawnedProcess();

    // `argv[0]` must be an absolute path. Returns 0 or the errno of the failing step; on failure
    // nothing is left running.
    int start(const std::vector<std::string> &argv);

    bool started() const noexcept { return pid_ > 0; }
    int32_t pid() const noexcept { return pid_; }
    int stdoutFd() const noexcept { return stdout_.get(); }
    // True once the child has exited, or when that cannot be asked; it is not reaped by this.
    bool hasExited() const noexcept;
    // Closes the child's standard input: its signal to finish on its own.
    void closeInput() noexcept { stdin_ = UniqueFd(); }
    // Closes the child's standard input (its end-of-input signal), sends SIGTERM to it and its
    // group, waits up to `graceChecks` x `checkIntervalMs` for it to exit, then SIGKILLs it,
    // clears what is left of its group and reaps it. Does nothing when no child is held.
    void stop(int graceChecks = 20, int checkIntervalMs = 50) noexcept;
    // True while the child runs or is a zombie not yet reaped: only then does its pid, and so its group
    // id, still belong to it. False once anyone reaped it (a host that ignores SIGCHLD reaps at exit).
    bool leaderUnreaped() const noexcept;

private:
    bool waitForExit(int timeoutMs) const noexcept;
    void signalGroup(int signal) const noexcept;

    int32_t pid_ = 0;
    UniqueFd pidfd_;
    UniqueFd stdin_;
    UniqueFd stdout_;
};

}  // namespace quillmoor::native
