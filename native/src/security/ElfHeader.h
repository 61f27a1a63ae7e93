// The architecture an executable was built for, from its ELF header; never executes anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::native {

// e_machine of an ELF header in the header's own byte order, absent when the bytes are not one.
std::optional<uint16_t> elfMachineOf(std::string_view header) noexcept;

// "x86_64", "arm64", "i386", "arm", or "unknown" for any other machine or a header that is no ELF.
std::string elfArchitecture(std::string_view headerBytes);

// The architecture this library was built for.
const char *buildArchitecture() noexcept;

}  // namespace quillmoor::native
