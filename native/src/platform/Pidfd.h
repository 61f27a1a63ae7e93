// pidfd_open and pidfd_send_signal. Debian 12's <sys/pidfd.h> lacks C linkage for C++, so the calls go
// through syscall().
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace quillmoor::native {

inline int openPidfd(pid_t pid) noexcept { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

inline int pidfdSendSignal(int pidfd, int signal) noexcept {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace quillmoor::native
