// Finds the file of a named icon by the freedesktop icon theme rules: the themes in order with their
// parents, hicolor last, then the bare pixmaps folders. Only formats the cache can render are returned.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::native {

class IconThemeLookup {
public:
    // baseDirs: the icon folders in lookup order (for example $XDG_DATA_HOME/icons, each data dir's icons);
    // pixmapDirs: where unthemed icons lie (/usr/share/pixmaps); themes: tried before hicolor.
    IconThemeLookup(std::vector<std::string> baseDirs, std::vector<std::string> pixmapDirs,
                    std::vector<std::string> themes = {});

    // An absolute Icon= value is taken as it is when the file exists.
    std::optional<std::string> find(std::string_view icon, int size);

private:
    enum class DirType { fixed, scalable, threshold };
    struct ThemeDir {
        std::string subdir;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        DirType type = DirType::threshold;
    };
    struct Theme {
        std::vector<std::string> parents;
        std::vector<ThemeDir> dirs;
    };

    const Theme *theme(const std::string &name);
    std::optional<std::string> findInTheme(const std::string &name, std::string_view icon, int size, int depth,
                                           std::vector<std::string> &visited);
    std::optional<std::string> lookupIcon(const std::string &themeName, const Theme &theme, std::string_view icon,
                                          int size);
    static bool matchesSize(const ThemeDir &dir, int size);
    static int sizeDistance(const ThemeDir &dir, int size);

    std::vector<std::string> baseDirs_;
    std::vector<std::string> pixmapDirs_;
    std::vector<std::string> themes_;
    std::map<std::string, std::optional<Theme>> themeCache_;
};

}  // namespace quillmoor::native
