// The XDG base folders the application index and the icon cache read, taken once from the environment.
#pragma once

#include <string>
#include <vector>

namespace quillmoor::native {

struct XdgDirectories {
    std::string home;
    std::string dataHome;               // $XDG_DATA_HOME, else ~/.local/share
    std::vector<std::string> dataDirs;  // $XDG_DATA_DIRS, else /usr/local/share:/usr/share
    std::string cacheHome;              // $XDG_CACHE_HOME, else ~/.cache; empty when no home is known
    std::vector<std::string> programDirs;  // $PATH, for desktop entries that name a bare program

    // Data folders in lookup order: the user's own first.
    std::vector<std::string> dataSearchPath() const;
    // Base folders of icon themes in lookup order (~/.icons, then each data folder's icons).
    std::vector<std::string> iconThemeSearchPath() const;
    // Folders of unthemed icons.
    static std::vector<std::string> pixmapFolders() { return {"/usr/share/pixmaps"}; }
    // Where rendered application icons are kept; empty when no cache folder is known.
    std::string iconCacheDirectory() const { return cacheHome.empty() ? std::string() : cacheHome + "/quillmoor/icons"; }

    static XdgDirectories fromEnvironment();
};

}  // namespace quillmoor::native
