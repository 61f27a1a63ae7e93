// SVG rendering through librsvg and cairo, opened on the first SVG; PNG scaling of our own. Scaling works on premultiplied
// pixels so that transparent edges do not darken.
#include "icons/IconRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "icons/PngCodec.h"
#include "icons/SvgFunctions.h"
#include "icons/RegularFile.h"

namespace quillmoor::native {
namespace {

// Premultiplied RGBA, 8 bits per channel, rows without padding.
struct PremultipliedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Multiplies each colour by its alpha; the 127 rounds to nearest. A channel of 200 at alpha 128
// becomes (25600 + 127) / 255 = 100.
PremultipliedImage premultiplied(RgbaImage image) {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c) image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * a + 127) / 255);
    }
    return {image.width, image.height, std::move(image.pixels)};
}

// Undoes premultiplied() up to rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199. Alpha 0
// has no colour to recover and would divide by zero, so it yields 0; the cap at 255 catches a
// channel larger than its alpha.
RgbaImage straight(PremultipliedImage image) {
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const unsigned a = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            image.pixels[i + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (image.pixels[i + c] * 255u + a / 2) / a));
        }
    }
    return {image.width, image.height, std::move(image.pixels)};
}

// Area-weighted resampling into a box of the source's proportions, centred on an edge x edge canvas.
PremultipliedImage fitInto(const PremultipliedImage &src, uint32_t edge) {
    PremultipliedImage out{edge, edge, std::vector<uint8_t>(size_t{edge} * edge * 4, 0)};
    // The longer side fills the edge. A 200 x 100 source on a 64 canvas has scale 0.32, so the box
    // is 64 x 32 and starts at row 16.
    const double scale = static_cast<double>(edge) / std::max(src.width, src.height);
    // The lower bound of 1 keeps very thin images visible: 1000 x 2 on a 64 canvas would round to
    // a height of 0.
    const auto w = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(src.width * scale)), 1, edge);
    const auto h = std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(src.height * scale)), 1, edge);
    const uint32_t x0 = (edge - w) / 2;
    const uint32_t y0 = (edge - h) / 2;
    // Source pixels per output pixel, taken from the rounded box rather than from scale, so that
    // the box spans the source exactly.
    const double sx = static_cast<double>(src.width) / w;
    const double sy = static_cast<double>(src.height) / h;
    for (uint32_t dy = 0; dy < h; ++dy) {
        const double top = dy * sy;
        const double bottom = (dy + 1) * sy;
        for (uint32_t dx = 0; dx < w; ++dx) {
            const double left = dx * sx;
            const double right = (dx + 1) * sx;
            double acc[4] = {0, 0, 0, 0};
            double total = 0;
            // Visits each source row the output row touches, weighted by overlap. With sy 3.125,
            // output row 1 covers 3.125 to 6.25: rows 3, 4, 5 and 6 weigh 0.875, 1, 1 and 0.25.
            // Columns work the same way.
            for (auto y = static_cast<uint32_t>(top); y < src.height && y < bottom; ++y) {
                const double wy = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
                for (auto x = static_cast<uint32_t>(left); x < src.width && x < right; ++x) {
                    const double weight = (std::min<double>(x + 1, right) - std::max<double>(x, left)) * wy;
                    if (weight <= 0) continue;
                    const uint8_t *p = &src.pixels[(size_t{y} * src.width + x) * 4];
                    for (int c = 0; c < 4; ++c) acc[c] += p[c] * weight;
                    total += weight;
                }
            }
            uint8_t *q = &out.pixels[(size_t{y0 + dy} * edge + x0 + dx) * 4];
            // Dividing by the summed weight gives the average; with no weight the pixel stays
            // transparent.
            for (int c = 0; c < 4 && total > 0; ++c) {
                q[c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c] / total), 0L, 255L));
            }
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> IconRasterizer::renderFile(const std::string &path) const {
    const auto bytes = readRegularFile(path, kMaxSourceBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    // Only the PNG signature is tested; all other content goes to librsvg, which rejects what it
    // cannot parse.
    if (bytes->rfind("\x89PNG", 0) == 0) return renderPng(*bytes);
    return renderSvg(*bytes);
}

std::optional<std::string> IconRasterizer::renderPng(std::string_view bytes) const {
    if (edge_ == 0 || bytes.size() > kMaxSourceBytes) return std::nullopt;
    auto decoded = decodePng(bytes, kMaxSourceEdge);
    if (!decoded) return std::nullopt;
    // Averaging needs premultiplied pixels while PNG stores straight alpha, hence the conversion
    // on both sides of the scaling.
    return encodePng(straight(fitInto(premultiplied(std::move(*decoded)), edge_)));
}

std::optional<std::string> IconRasterizer::renderSvg(std::string_view bytes) const {
    // The edge limit also bounds the canvas: at 4096 it takes 4096 x 4096 x 4 bytes, or 64 MiB.
    if (edge_ == 0 || edge_ > kMaxSourceEdge || bytes.empty() || bytes.size() > kMaxSourceBytes) return std::nullopt;
    const SvgFunctions *svg = svg_->functions();
    if (svg == nullptr) return std::nullopt;
    GError *error = nullptr;
    RsvgHandle *handle = svg->newFromData(reinterpret_cast<const guint8 *>(bytes.data()), bytes.size(), &error);
    if (handle == nullptr) {
        if (error != nullptr) svg->errorFree(error);
        return std::nullopt;
    }
    const int edge = static_cast<int>(edge_);
    cairo_surface_t *surface = svg->surfaceCreate(CAIRO_FORMAT_ARGB32, edge, edge);
    // Stays empty unless drawing and encoding succeed. From here on failures fall through to the
    // releases at the end instead of returning early.
    std::optional<std::string> result;
    // Cairo reports a failed creation through the surface's status, not a null pointer, so the
    // surface is destroyed below in either case.
    if (svg->surfaceStatus(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t *cr = svg->contextCreate(surface);
        // The viewport keeps the document's aspect ratio and centres it, as the icon rules expect.
        const RsvgRectangle viewport{0, 0, static_cast<double>(edge), static_cast<double>(edge)};
        const bool drawn = svg->renderDocument(handle, cr, &viewport, &error) != 0;
        svg->contextDestroy(cr);
        if (error != nullptr) svg->errorFree(error);
        // Drawing must be flushed before the pixels are read directly from memory.
        svg->surfaceFlush(surface);
        if (drawn) {
            // Cairo's ARGB32 is premultiplied, one native-endian 32-bit word per pixel.
            PremultipliedImage image{edge_, edge_, std::vector<uint8_t>(size_t{edge_} * edge_ * 4)};
            const unsigned char *data = svg->surfaceData(surface);
            // Rows may be padded, so the source is addressed by stride while the image is packed.
            const auto stride = static_cast<size_t>(svg->surfaceStride(surface));
            for (size_t y = 0; y < edge_; ++y) {
                for (size_t x = 0; x < edge_; ++x) {
                    uint32_t word = 0;
                    // Reading a whole native word lets the same shifts work in either byte order.
                    // The word 0x80402010 gives red 0x40, green 0x20, blue 0x10 and alpha 0x80.
                    std::memcpy(&word, data + y * stride + x * 4, 4);
                    uint8_t *q = &image.pixels[(y * edge_ + x) * 4];
                    q[0] = static_cast<uint8_t>(word >> 16);
                    q[1] = static_cast<uint8_t>(word >> 8);
                    q[2] = static_cast<uint8_t>(word);
                    q[3] = static_cast<uint8_t>(word >> 24);
                }
            }
            result = encodePng(straight(std::move(image)));
        }
    }
    svg->surfaceDestroy(surface);
    svg->objectUnref(handle);
    return result;
}

}  // namespace quillmoor::native
