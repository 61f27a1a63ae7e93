/*
 * Compares ELF machine numbers, read from a file's first bytes, with the host's; an unknown host
 * (EM_NONE) makes nothing foreign.
 */
#include "enumeration/BinaryTranslation.h"

#include <cerrno>
#include <elf.h>
#include <string_view>
#include <unistd.h>

#include "security/ElfHeader.h"

namespace quillmoor::native {

bool isForeignMachine(uint16_t machine, uint16_t hostMachine) noexcept {
    if (hostMachine == EM_NONE || machine == hostMachine) {
        return false;
    }
    if ((hostMachine == EM_X86_64 && machine == EM_386) || (hostMachine == EM_AARCH64 && machine == EM_ARM)) {
        return false;
    }
    return true;
}

std::optional<uint16_t> elfMachineOfFile(int fd) noexcept {
    // Twenty bytes reach just past e_machine: 16 of e_ident, 2 of e_type, 2 of e_machine, alike in
    // 32-bit and 64-bit files.
    char header[20];
    ssize_t n = 0;
    do {
        n = ::pread(fd, header, sizeof header, 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof header)) {
        return std::nullopt;
    }
    return elfMachineOf(std::string_view(header, sizeof header));
}

}  // namespace quillmoor::native
