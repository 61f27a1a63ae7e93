// UTF-8 helpers for text the kernel hands us and for the fixed-width text fields of the C records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::native {

// Appends `in` to `out`, replacing every invalid sequence with U+FFFD.
void appendUtf8Repaired(std::string &out, std::string_view in);
std::string repairUtf8(std::string_view in);

// The largest byte count <= maxBytes that does not end inside a multi-byte character of `text`.
size_t utf8CutLength(std::string_view text, size_t maxBytes) noexcept;

}  // namespace quillmoor::native
