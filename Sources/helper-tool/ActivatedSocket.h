// The listening socket systemd hands over (LISTEN_PID, LISTEN_FDS, first descriptor 3).
#pragma once

#include <sys/types.h>

namespace quillmoor::helper {

inline constexpr int kFirstActivatedFd = 3;

// The descriptor when the two variables name this process and at least one socket; else -1.
int activatedSocketFd(const char *listenPid, const char *listenFds, pid_t self);

// Takes the socket from this process's environment and removes the variables, so that nothing the
// helper might start inherits them. -1 when there is none or it is not a listening stream socket.
int takeActivatedSocket();

}  // namespace quillmoor::helper
