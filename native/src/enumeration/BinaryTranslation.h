// Whether a process runs under binary translation (a binfmt emulator such as qemu-user): the ELF
// machine of its executable is one this host cannot run natively.
#pragma once

#include <cstdint>
#include <optional>

namespace quillmoor::native {

// True when `machine` is neither the host's nor the 32-bit machine the host kernel runs natively.
bool isForeignMachine(uint16_t machine, uint16_t hostMachine) noexcept;

// The ELF machine of the open file `fd`; absent when its header cannot be read or is not ELF. Reads
// the file itself, so it can block as long as the file system does: never call it on a poll.
std::optional<uint16_t> elfMachineOfFile(int fd) noexcept;

}  // namespace quillmoor::native
