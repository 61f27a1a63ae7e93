/*
 * Converts between PNG bytes in memory and RgbaImage through libpng's png_image calls, which
 * report failure by return value. Decoding reads the header first, so the size is judged before
 * pixels are allocated; encoding measures first and writes second. In both directions a guard owns
 * the libpng state, so an early return needs no cleanup of its own.
 */
#include "icons/PngCodec.h"

#include <cstring>
#include <png.h>

namespace quillmoor::native {
namespace {

// png_image owns libpng's state between the begin and finish calls; this frees it on every path.
struct PngImageGuard {
    png_image image;
    PngImageGuard() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImageGuard() { png_image_free(&image); }
    PngImageGuard(const PngImageGuard &) = delete;
    PngImageGuard &operator=(const PngImageGuard &) = delete;
};

}  // namespace

std::optional<RgbaImage> decodePng(std::string_view bytes, uint32_t maxEdge) {
    if (bytes.size() < 8 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n") return std::nullopt;
    PngImageGuard png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) return std::nullopt;
    // Must stay ahead of the allocation below: a tiny file can claim huge edges in its header.
    if (png.image.width == 0 || png.image.height == 0 || png.image.width > maxEdge || png.image.height > maxEdge) {
        return std::nullopt;
    }
    // Begin has put the file's own format here; overwriting it makes finish convert palette, grey
    // or 16-bit input to RGBA bytes.
    png.image.format = PNG_FORMAT_RGBA;
    RgbaImage out{png.image.width, png.image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(png.image))};
    if (!png_image_finish_read(&png.image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
    return out;
}

std::optional<std::string> encodePng(const RgbaImage &image) {
    // The size_t operand keeps the product from wrapping at 32 bits. A 2 by 3 image must carry
    // exactly 24 bytes, as libpng reads that many without knowing the vector's length.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t{image.width} * image.height * 4) {
        return std::nullopt;
    }
    PngImageGuard png;
    png.image.width = image.width;
    png.image.height = image.height;
    png.image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the bytes needed.
    if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, image.pixels.data(), 0, nullptr) || size == 0) {
        return std::nullopt;
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

}  // namespace quillmoor::native
