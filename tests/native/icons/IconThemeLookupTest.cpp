/*
 * Builds icon theme folders in a fixture tree and checks which file a lookup picks for a name at
 * size 32. The fixture's constructor writes the hicolor index, and each test adds its icon files
 * before it makes a lookup. Icons hold just "x", because the choice rests on folders and names,
 * not on image data. Themes asked for come before hicolor, and a pixmaps folder is given as a
 * further place to look.
 */
#include <gtest/gtest.h>

#include "FixtureXdgTree.h"
#include "icons/IconThemeLookup.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FixtureXdgTree;

// Covers the ways a folder can match a size: Fixed takes only its own, Threshold allows 2 either
// side by default, so 14 to 18 here, and Scalable takes 8 to 512. The folder 64x64@2 has Size 32
// but belongs to display scale 2.
constexpr const char *kHicolorBody =
    "Directories=16x16/apps,32x32/apps,48x48/apps,64x64@2/apps,scalable/apps\n"
    "[16x16/apps]\nSize=16\nType=Threshold\n"
    "[32x32/apps]\nSize=32\nType=Fixed\n"
    "[48x48/apps]\nSize=48\nType=Fixed\n"
    "[64x64@2/apps]\nSize=32\nScale=2\nType=Fixed\n"
    "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n";

class IconThemeLookupTest : public ::testing::Test {
protected:
    IconThemeLookupTest() { xdg.addHicolorIndex(kHicolorBody); }

    void icon(const std::string &relative) { xdg.write("usr/share/icons/hicolor/" + relative, "x"); }
    // With no themes given, only hicolor and the pixmaps folder are left to search.
    IconThemeLookup lookup(std::vector<std::string> themes = {}) {
        return IconThemeLookup(xdg.dirs().iconThemeSearchPath(), {xdg.path("usr/share/pixmaps")}, std::move(themes));
    }

    FixtureXdgTree xdg;
};

TEST_F(IconThemeLookupTest, PrefersAnExactSizeThenTheNearestFolder) {
    icon("16x16/apps/exact.png");
    icon("32x32/apps/exact.png");
    icon("48x48/apps/exact.png");
    icon("16x16/apps/near.png");   // 16 +- 2 is 14 away from 32
    icon("48x48/apps/near.png");   // 16 away
    icon("64x64@2/apps/scaled.png");  // another display scale: never
    icon("48x48/apps/vector.png");
    icon("scalable/apps/vector.svg");  // scalable matches 32 exactly
    xdg.write("usr/share/pixmaps/legacy.png", "x");

    auto l = lookup();
    struct Case {
        std::string icon;
        std::string expected;  // relative to the fixture, empty for none
    };
    // For "vector" the 48 pixel folder is 16 away while the scalable range contains 32, so the SVG
    // wins. An extension in the name is accepted, as "exact.png" shows. The last name would lead
    // to an existing file if joined to a folder, yet it must find nothing.
    const Case cases[] = {
        {"exact", "usr/share/icons/hicolor/32x32/apps/exact.png"},
        {"near", "usr/share/icons/hicolor/16x16/apps/near.png"},
        {"vector", "usr/share/icons/hicolor/scalable/apps/vector.svg"},
        {"exact.png", "usr/share/icons/hicolor/32x32/apps/exact.png"},
        {"legacy", "usr/share/pixmaps/legacy.png"},
        {"scaled", ""},
        {"missing", ""},
        {"../hicolor/32x32/apps/exact", ""},
    };
    for (const Case &c : cases) {
        const auto found = l.find(c.icon, 32);
        // An absent result becomes an empty string, so one comparison serves both hits and misses.
        EXPECT_EQ(found.value_or(""), c.expected.empty() ? "" : xdg.path(c.expected)) << c.icon;
    }
}

TEST_F(IconThemeLookupTest, TakesAbsolutePathsAndTheUsersFolderFirst) {
    icon("32x32/apps/app.png");
    // Both trees get the same index and the same icon, so only the order of the base folders can
    // decide.
    xdg.addHicolorIndex(kHicolorBody, "home/.local/share");
    xdg.write("home/.local/share/icons/hicolor/32x32/apps/app.png", "x");
    xdg.write("opt/app/icon.svg", "x");
    auto l = lookup();
    EXPECT_EQ(l.find("app", 32), xdg.path("home/.local/share/icons/hicolor/32x32/apps/app.png"));
    // An existing absolute path comes back unchanged without any theme knowing it; one that does
    // not exist gives nothing.
    EXPECT_EQ(l.find(xdg.path("opt/app/icon.svg"), 32), xdg.path("opt/app/icon.svg"));
    EXPECT_FALSE(l.find(xdg.path("opt/app/none.svg"), 32));
}

TEST_F(IconThemeLookupTest, SearchesAThemeAndItsParentsBeforeHicolor) {
    xdg.write("usr/share/icons/Child/index.theme",
              "[Icon Theme]\nInherits=Parent\nDirectories=apps/32\n[apps/32]\nSize=32\nType=Fixed\n");
    xdg.write("usr/share/icons/Parent/index.theme",
              "[Icon Theme]\nInherits=Child\nDirectories=apps/32\n[apps/32]\nSize=32\nType=Fixed\n");
    // The name exists at size 32 in Parent and in hicolor, so the result shows the search order
    // and not a better size.
    xdg.write("usr/share/icons/Parent/apps/32/inherited.png", "x");
    icon("32x32/apps/inherited.png");
    icon("32x32/apps/only-hicolor.png");
    auto l = lookup({"Child"});
    EXPECT_EQ(l.find("inherited", 32), xdg.path("usr/share/icons/Parent/apps/32/inherited.png"));
    // The loop Child -> Parent -> Child ends, and hicolor is still searched.
    EXPECT_EQ(l.find("only-hicolor", 32), xdg.path("usr/share/icons/hicolor/32x32/apps/only-hicolor.png"));
}

}  // namespace
}  // namespace quillmoor::native
