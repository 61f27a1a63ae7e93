#include "security/ElfHeader.h"

#include <cstdint>

namespace quillmoor::native {

std::string elfArchitecture(std::string_view h) {
    // e_ident: magic, class (1 or 2), data (1 little-endian, 2 big-endian); e_machine at offset 18.
    if (h.size() < 20 || h.substr(0, 4) != "\x7f" "ELF" || (h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) {
        return "unknown";
    }
    const auto b0 = static_cast<uint8_t>(h[18]);
    const auto b1 = static_cast<uint8_t>(h[19]);
    const uint16_t machine = h[5] == 1 ? static_cast<uint16_t>(b0 | (b1 << 8)) : static_cast<uint16_t>((b0 << 8) | b1);
    switch (machine) {
    case 62: return "x86_64";   // EM_X86_64 (also the x32 ABI)
    case 183: return "arm64";   // EM_AARCH64
    case 3: return "i386";      // EM_386
    case 40: return "arm";      // EM_ARM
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

bool isForeignArchitecture(std::string_view architecture) noexcept {
    if (architecture == "unknown") {
        return false;
    }
    const std::string_view host = buildArchitecture();
    if (architecture == host) {
        return false;
    }
    if (host == "x86_64") {
        return architecture != "i386";
    }
    if (host == "arm64") {
        return architecture != "arm";
    }
    return true;
}

}  // namespace quillmoor::native
