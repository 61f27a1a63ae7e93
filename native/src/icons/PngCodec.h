// PNG to pixels and back, through libpng's simplified interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::native {

// Straight-alpha RGBA, 8 bits per channel, rows without padding.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Absent for anything that is not a PNG, and for images wider or higher than maxEdge.
std::optional<RgbaImage> decodePng(std::string_view bytes, uint32_t maxEdge);
std::optional<std::string> encodePng(const RgbaImage &image);

}  // namespace quillmoor::native
