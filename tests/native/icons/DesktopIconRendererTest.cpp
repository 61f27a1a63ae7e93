/*
 * Checks DesktopIconRenderer, which reads a desktop entry, finds its icon in the theme, stores it
 * as a PNG in the cache folder and returns that file's URI, or nothing when a step fails. The
 * fixture provides a theme with a raster and a vector icon. Each call of renderer() makes a new
 * object over the same cache folder, so only files carry over between them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FixtureXdgTree.h"
#include "icons/DesktopIconRenderer.h"
#include "icons/FileUri.h"
#include "icons/PngCodec.h"
#include "icons/RegularFile.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FixtureXdgTree;
namespace fs = std::filesystem;

class DesktopIconRendererTest : public ::testing::Test {
protected:
    DesktopIconRendererTest() {
        xdg.addHicolorTheme();
        rasterSource = xdg.addPngIcon("raster", 32, 255, 0, 0);
        xdg.addSvgIcon("vector");
    }

    DesktopIconRenderer renderer() {
        const auto dirs = xdg.dirs();
        return DesktopIconRenderer(dirs.iconCacheDirectory(), IconThemeLookup(dirs.iconThemeSearchPath(), {}), 32);
    }

    // Works out where render should put the file: the name comes from the entry's path and its
    // modification time in whole seconds. The to_sys conversion is needed because file_clock may
    // count from another epoch than the system clock.
    std::string expectedFile(const std::string &entry) {
        const auto mtime = fs::last_write_time(entry);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(mtime).time_since_epoch());
        return xdg.path("cache/quillmoor/icons/v1/") + DesktopIconRenderer::fileNameFor(entry, seconds.count());
    }

    FixtureXdgTree xdg;
    std::string rasterSource;
};

TEST_F(DesktopIconRendererTest, RendersPngAndSvgIconsIntoTheCache) {
    auto r = renderer();
    for (const char *icon : {"raster", "vector"}) {
        const std::string entry = xdg.addEntry(std::string(icon) + ".desktop", "Exec=x\nIcon=" + std::string(icon) + "\n");
        const auto uri = r.render(entry);
        const std::string file = expectedFile(entry);
        ASSERT_EQ(uri, fileUri(file)) << icon;
        const auto image = decodePng(readRegularFile(file, 1 << 20).value_or(""), 64);
        ASSERT_TRUE(image) << icon;
        EXPECT_EQ(image->width, 32u);
        EXPECT_EQ(image->height, 32u);
    }
}

TEST_F(DesktopIconRendererTest, ReusesAFileAlreadyRendered) {
    const std::string entry = xdg.addEntry("app.desktop", "Exec=x\nIcon=raster\n");
    const auto first = renderer().render(entry);
    ASSERT_TRUE(first);
    // With the source gone only the cached file can answer, as after a restart.
    fs::remove(rasterSource);
    EXPECT_EQ(renderer().render(entry), first);
}

TEST_F(DesktopIconRendererTest, FailsWithoutAnIconItCanRender) {
    auto r = renderer();
    // Placed where the theme lookup finds it, so that Icon=broken gets as far as decoding and
    // fails there, unlike Icon=missing.
    xdg.write("usr/share/icons/hicolor/32x32/apps/broken.png", "not a png");
    for (const char *keys : {"Exec=x\n", "Exec=x\nIcon=missing\n", "Exec=x\nIcon=broken\n"}) {
        const std::string entry = xdg.addEntry("none.desktop", keys);
        EXPECT_FALSE(r.render(entry)) << keys;
    }
    EXPECT_FALSE(r.render(xdg.path("usr/share/applications/absent.desktop")));
}

TEST_F(DesktopIconRendererTest, FailsWhenTheCacheFolderIsNotPrivate) {
    const std::string entry = xdg.addEntry("app.desktop", "Exec=x\nIcon=raster\n");
    fs::create_directories(xdg.path("cache/quillmoor"));
    // The icons folder is a link to another folder here, and render must give up rather than write
    // through it.
    fs::create_directory_symlink(xdg.path("usr"), xdg.path("cache/quillmoor/icons"));
    EXPECT_FALSE(renderer().render(entry));
}

}  // namespace
}  // namespace quillmoor::native
