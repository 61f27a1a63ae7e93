// The architecture an executable was built for, from its ELF header; never executes anything.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::native {

// "x86_64", "arm64", "i386", "arm", or "unknown" for any other machine or a header that is no ELF.
std::string elfArchitecture(std::string_view headerBytes);

// The architecture this library was built for.
const char *buildArchitecture() noexcept;

// Whether code of this architecture runs here only through a binfmt emulator: the host runs its own
// architecture and the 32-bit one of its family natively.
bool isForeignArchitecture(std::string_view architecture) noexcept;

}  // namespace quillmoor::native
