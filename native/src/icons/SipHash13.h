// SipHash-1-3 with a caller-given 128-bit key: names the icon cache's files by application path.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillmoor::native {

uint64_t sipHash13(std::string_view bytes, uint64_t key0 = 0, uint64_t key1 = 0) noexcept;

}  // namespace quillmoor::native
