// Spacing steps in device-independent pixels (one point of the original grid each).
#pragma once

namespace quillmoor::design::SpaceTokens {
inline constexpr int s0 = 0;
inline constexpr int s1 = 2;
inline constexpr int s2 = 4;
inline constexpr int s3 = 8;
inline constexpr int s4 = 12;
inline constexpr int s5 = 16;
inline constexpr int s6 = 24;
inline constexpr int s7 = 32;
} // namespace quillmoor::design::SpaceTokens
