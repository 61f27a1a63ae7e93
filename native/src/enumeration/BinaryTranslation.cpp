#include "enumeration/BinaryTranslation.h"

#include <cerrno>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ProcFs.h"

namespace quillmoor::native {

std::optional<uint16_t> elfMachineOf(std::string_view header) noexcept {
    if (header.size() < 20 || header.substr(0, 4) != std::string_view(ELFMAG, SELFMAG)) {
        return std::nullopt;
    }
    const auto lo = static_cast<uint8_t>(header[18]);
    const auto hi = static_cast<uint8_t>(header[19]);
    switch (static_cast<uint8_t>(header[EI_DATA])) {
    case ELFDATA2LSB:
        return static_cast<uint16_t>(lo | (hi << 8));
    case ELFDATA2MSB:
        return static_cast<uint16_t>(hi | (lo << 8));
    default:
        return std::nullopt;
    }
}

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
