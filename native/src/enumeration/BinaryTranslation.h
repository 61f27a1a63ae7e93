// Whether a process runs under binary translation (a binfmt emulator such as qemu-user): the ELF
// machine of its executable is one this host cannot run natively.
#pragma once

#include <cstdint>

namespace quillmoor::native {

// True when `machine` is neither the host's nor the 32-bit machine the host kernel runs natively.
bool isForeignMachine(uint16_t machine, uint16_t hostMachine) noexcept;

// Reads the header of "exe" below a process folder. False when it cannot be read or is not ELF.
bool runsTranslated(int processDirFd, uint16_t hostMachine) noexcept;

}  // namespace quillmoor::native
