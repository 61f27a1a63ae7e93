/*
 * Turns the first bytes of a file into an ELF machine number and then an architecture name; bytes
 * it cannot read give an absent number or "unknown".
 */
#include "security/ElfHeader.h"

#include <elf.h>

namespace quillmoor::native {

std::optional<uint16_t> elfMachineOf(std::string_view header) noexcept {
    // e_ident: magic, class, data (1 little-endian, 2 big-endian); e_machine at offset 18.
    if (header.size() < 20 || header.substr(0, 4) != std::string_view(ELFMAG, SELFMAG)) {
        return std::nullopt;
    }
    // Without the casts a byte such as 0xb7 would be sign-extended where char is signed; b7 00 in
    // little-endian order gives 183, EM_AARCH64.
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

// The size is tested before h[EI_CLASS] is read, since the length check in elfMachineOf would come
// too late for that access.
std::string elfArchitecture(std::string_view h) {
    const auto machine = h.size() >= 20 && (h[EI_CLASS] == ELFCLASS32 || h[EI_CLASS] == ELFCLASS64)
                             ? elfMachineOf(h)
                             : std::nullopt;
    switch (machine.value_or(EM_NONE)) {
    case EM_X86_64: return "x86_64";  // also the x32 ABI
    case EM_AARCH64: return "arm64";
    case EM_386: return "i386";
    case EM_ARM: return "arm";
    default: return "unknown";
    }
}

const char *buildArchitecture() noexcept {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "arm";
#else
    return "unknown";
#endif
}

}  // namespace quillmoor::native
