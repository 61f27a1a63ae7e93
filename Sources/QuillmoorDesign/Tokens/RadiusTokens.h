// Corner radii in device-independent pixels.
#pragma once

namespace quillmoor::design::RadiusTokens {
inline constexpr double sm = 3;
inline constexpr double md = 5;
inline constexpr double lg = 8;
} // namespace quillmoor::design::RadiusTokens
