/*
 * Feeds generated PNG and SVG sources to a rasterizer, mostly with an edge of 32 pixels, and
 * checks single pixels of the result. The rasterizer answers with an encoded PNG or with nothing,
 * so a test decodes the answer before it looks at a centre, edge or corner pixel. Two tests hand
 * in their own SVG library object to see when it is loaded and what it reports when it cannot be.
 */
#include <gtest/gtest.h>

#include "FixtureXdgTree.h"
#include "icons/IconRasterizer.h"
#include "icons/PngCodec.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FixtureXdgTree;

struct Rgba {
    int r, g, b, a;
};

// Pixels are four bytes each, row after row without padding: (16, 16) in a 32 pixel wide image
// starts at byte (16 * 32 + 16) * 4 = 2112. The caller must keep x and y inside the image.
Rgba pixelAt(const RgbaImage &image, uint32_t x, uint32_t y) {
    const uint8_t *p = &image.pixels[(size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A missing or undecodable PNG is recorded as a failure and gives an empty image, since ASSERT
// macros cannot be used in a function that returns a value.
RgbaImage decoded(const std::optional<std::string> &png) {
    EXPECT_TRUE(png);
    const auto image = decodePng(png.value_or(""), 4096);
    EXPECT_TRUE(image);
    return image.value_or(RgbaImage{});
}

TEST(IconRasterizer, ScalesPngSourcesToTheEdgeKeepingTheirProportions) {
    IconRasterizer rasterizer(32);
    struct Case {
        uint32_t width, height;
    };
    // Down, up, and a wide source that is centred with transparent bands above and below.
    const Case cases[] = {{128, 128}, {16, 16}, {64, 32}};
    for (const Case &c : cases) {
        const RgbaImage out =
            decoded(rasterizer.renderPng(FixtureXdgTree::solidPng(c.width, 200, 10, 20, 255, c.height)));
        ASSERT_EQ(out.width, 32u);
        ASSERT_EQ(out.height, 32u);
        const Rgba centre = pixelAt(out, 16, 16);
        EXPECT_EQ(centre.r, 200);
        EXPECT_EQ(centre.a, 255);
        const Rgba top = pixelAt(out, 16, 0);
        // The 64x32 source shrinks to 32x16, which leaves 8 empty rows above and below, so row 0
        // is transparent. Square sources reach row 0.
        EXPECT_EQ(top.a, c.height < c.width ? 0 : 255) << c.width << "x" << c.height;
    }
}

TEST(IconRasterizer, KeepsTranslucentColoursWhenScaling) {
    const RgbaImage out = decoded(IconRasterizer(32).renderPng(FixtureXdgTree::solidPng(64, 0, 128, 255, 64)));
    const Rgba p = pixelAt(out, 5, 5);
    // The tolerance leaves room for rounding at low alpha: 128 multiplied by 64/255 is about 32,
    // which turns back into 127 or 128.
    EXPECT_NEAR(p.g, 128, 2);
    EXPECT_NEAR(p.b, 255, 2);
    EXPECT_EQ(p.a, 64);
}

TEST(IconRasterizer, RendersSvgSources) {
    const RgbaImage out = decoded(IconRasterizer(32).renderSvg(FixtureXdgTree::discSvg()));
    ASSERT_EQ(out.width, 32u);
    const Rgba centre = pixelAt(out, 16, 16);
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(centre.a, 255);
    EXPECT_EQ(pixelAt(out, 0, 0).a, 0);
}

TEST(IconRasterizer, OpensTheSvgLibraryOnlyForTheFirstSvgSource) {
    SvgLibrary svg("librsvg-2.so.2");
    IconRasterizer rasterizer(32, svg);
    EXPECT_TRUE(rasterizer.renderPng(FixtureXdgTree::solidPng(16, 1, 2, 3, 255)));
    // Checked between the two renderings: a PNG alone must not have opened the library.
    EXPECT_FALSE(svg.isLoaded());
    const RgbaImage out = decoded(rasterizer.renderSvg(FixtureXdgTree::discSvg()));
    EXPECT_TRUE(svg.isLoaded());
    EXPECT_EQ(pixelAt(out, 16, 16).b, 255);
    EXPECT_EQ(svg.failure(), "");
}

TEST(IconRasterizer, SaysWhySvgSourcesCannotBeRenderedWithoutTheLibrary) {
    SvgLibrary svg("libquillmoor-absent-svg.so.0");
    IconRasterizer rasterizer(32, svg);
    EXPECT_FALSE(rasterizer.renderSvg(FixtureXdgTree::discSvg()));
    EXPECT_FALSE(svg.isLoaded());
    EXPECT_NE(svg.failure().find("libquillmoor-absent-svg.so.0"), std::string::npos) << svg.failure();
    // PNG sources do not need it.
    EXPECT_TRUE(rasterizer.renderPng(FixtureXdgTree::solidPng(16, 1, 2, 3, 255)));
}

TEST(IconRasterizer, RefusesWhatItCannotRender) {
    FixtureXdgTree xdg;
    // Starts with the real PNG signature, so looking at the first bytes is not enough to refuse
    // it.
    xdg.write("garbage.png", "\x89PNG\r\n\x1a\nnot really");
    xdg.write("text.svg", "hello");
    xdg.write("empty.svg", "");
    // One pixel too wide but only one pixel high, so the edge limit is tested with a small image.
    xdg.write("huge.png", FixtureXdgTree::solidPng(IconRasterizer::kMaxSourceEdge + 1, 0, 0, 0, 255, 1));
    IconRasterizer rasterizer(32);
    for (const char *name : {"garbage.png", "text.svg", "empty.svg", "huge.png", "missing.png"}) {
        EXPECT_FALSE(rasterizer.renderFile(xdg.path(name))) << name;
    }
    // The same rasterizer must still work after the refusals above.
    xdg.write("good.svg", FixtureXdgTree::discSvg());
    EXPECT_TRUE(rasterizer.renderFile(xdg.path("good.svg")));
}

}  // namespace
}  // namespace quillmoor::native
