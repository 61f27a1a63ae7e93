// A small XDG tree in a temporary folder: data folders with desktop entries and icon themes, a cache
// folder and a folder of fixture executables. Header-only so that suites can take it without new targets.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "FakeProcTree.h"
#include "icons/PngCodec.h"
#include "icons/XdgDirectories.h"

namespace quillmoor::testing {

class FixtureXdgTree {
public:
    FixtureXdgTree() {
        for (const char *dir : {"home/.local/share", "usr/share", "bin", "cache"}) {
            std::filesystem::create_directories(path(dir));
        }
    }

    std::string path(const std::string &relative) const { return dir_.path() + "/" + relative; }

    quillmoor::native::XdgDirectories dirs() const {
        quillmoor::native::XdgDirectories d;
        d.home = path("home");
        d.dataHome = path("home/.local/share");
        d.dataDirs = {path("usr/share")};
        d.cacheHome = path("cache");
        d.programDirs = {path("bin")};
        return d;
    }

    void write(const std::string &relative, const std::string &content) const {
        const std::filesystem::path p = path(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + p.string());
    }

    // An executable file below bin/; returns its absolute path.
    std::string addProgram(const std::string &name) const {
        write("bin/" + name, "#!/bin/true\n");
        std::filesystem::permissions(path("bin/" + name), std::filesystem::perms::owner_all);
        return path("bin/" + name);
    }

    // A desktop entry in usr/share/applications (or another data folder); returns its path.
    std::string addEntry(const std::string &fileName, const std::string &keys,
                         const std::string &dataDir = "usr/share") const {
        const std::string relative = dataDir + "/applications/" + fileName;
        write(relative, "[Desktop Entry]\nType=Application\nName=Fixture\n" + keys);
        return path(relative);
    }

    // The hicolor theme with the given index body ("Directories=..." and the folder groups).
    void addHicolorIndex(const std::string &body, const std::string &dataDir = "usr/share") const {
        write(dataDir + "/icons/hicolor/index.theme", "[Icon Theme]\nName=Hicolor\n" + body);
    }

    // A hicolor theme with fixed 32 and 48 pixel folders and a scalable one.
    void addHicolorTheme() const {
        addHicolorIndex("Directories=32x32/apps,48x48/apps,scalable/apps\n"
                        "[32x32/apps]\nSize=32\nType=Fixed\n[48x48/apps]\nSize=48\nType=Fixed\n"
                        "[scalable/apps]\nSize=64\nMinSize=16\nMaxSize=256\nType=Scalable\n");
    }
    // A one-colour PNG icon in the theme's folder of its size; returns its path.
    std::string addPngIcon(const std::string &name, uint32_t edge, uint8_t r, uint8_t g, uint8_t b) const {
        const std::string size = std::to_string(edge);
        const std::string relative = "usr/share/icons/hicolor/" + size + "x" + size + "/apps/" + name + ".png";
        write(relative, solidPng(edge, r, g, b));
        return path(relative);
    }
    void addSvgIcon(const std::string &name) const {
        write("usr/share/icons/hicolor/scalable/apps/" + name + ".svg", discSvg());
    }

    // A square PNG of one colour.
    static std::string solidPng(uint32_t edge, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255,
                                uint32_t height = 0) {
        quillmoor::native::RgbaImage image{edge, height == 0 ? edge : height, {}};
        for (uint32_t i = 0; i < image.width * image.height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
        return *quillmoor::native::encodePng(image);
    }

    // A blue disc filling a 48-unit view box.
    static std::string discSvg() {
        return "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48' viewBox='0 0 48 48'>"
               "<circle cx='24' cy='24' r='20' fill='#0000ff'/></svg>";
    }

private:
    TempDir dir_;
};

}  // namespace quillmoor::testing
