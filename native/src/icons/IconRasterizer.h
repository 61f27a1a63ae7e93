// Turns an icon source file (PNG or SVG) into the PNG the cache serves: a square of one edge length,
// the icon scaled to fit and centred on a transparent background.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "icons/SvgLibrary.h"

namespace quillmoor::native {

class IconRasterizer {
public:
    // Sources beyond these limits are refused rather than decoded.
    static constexpr size_t kMaxSourceBytes = 8u * 1024u * 1024u;
    static constexpr uint32_t kMaxSourceEdge = 4096;

    // SVG sources go through `svg`, opened on the first one.
    explicit IconRasterizer(uint32_t edge, SvgLibrary &svg = SvgLibrary::system()) : edge_(edge), svg_(&svg) {}

    // The encoded PNG, or absent when the file is missing, too large, or neither a PNG nor an SVG.
    std::optional<std::string> renderFile(const std::string &path) const;
    std::optional<std::string> renderPng(std::string_view bytes) const;
    // Also absent when librsvg cannot be opened; the library's failure() says why.
    std::optional<std::string> renderSvg(std::string_view bytes) const;

private:
    uint32_t edge_;
    SvgLibrary *svg_;
};

}  // namespace quillmoor::native
