// Which folder below the proc root shows what a process holds as a whole (its descriptors, memory and
// mounts). The kernel shows none of it through a thread that has exited, and a process's own folder is
// its main thread's: when that thread has ended while others run on, a live thread's folder shows it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ProcFs.h"

namespace quillmoor::native {

// "PID", or "PID/task/TID" of a live thread when the main thread has exited (a zombie) and another
// thread has not. Reads the threads' stat lines only when the main thread has exited.
std::string liveProcessFolder(const ProcFs &procFs, int32_t pid);

}  // namespace quillmoor::native
