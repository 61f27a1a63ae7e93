#include "enumeration/BinaryTranslation.h"

#include <cerrno>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ProcFs.h"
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

bool runsTranslated(int processDirFd, uint16_t hostMachine) noexcept {
    UniqueFd fd(::openat(processDirFd, "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        return false;
    }
    char header[20];
    ssize_t n = 0;
    do {
        n = ::pread(fd.get(), header, sizeof header, 0);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof header)) {
        return false;
    }
    const auto machine = elfMachineOf(std::string_view(header, sizeof header));
    return machine && isForeignMachine(*machine, hostMachine);
}

}  // namespace quillmoor::native
