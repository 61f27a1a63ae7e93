// Kernel texts (paths, arguments, names) are bytes; everything we hand on is valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::native {

// `bytes` as UTF-8, each invalid sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The longest prefix of valid UTF-8 `text` that is at most `maxBytes` long and ends on a character boundary.
std::string_view cutAtCharacterBoundary(std::string_view text, size_t maxBytes) noexcept;

}  // namespace quillmoor::native
