// The lookup runs on the icon worker, off the polling thread; parsed index.theme files are kept.
#include "icons/IconThemeLookup.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "icons/RegularFile.h"

namespace quillmoor::native {
namespace {

// XPM is left out on purpose: nothing here renders it.
constexpr std::array<std::string_view, 2> kExtensions = {".png", ".svg"};
// A larger index.theme is not read, which bounds the memory and parsing one theme can cost.
constexpr size_t kMaxIndexBytes = 1024u * 1024u;

// stat follows links, so a link to a regular file counts; one that leads nowhere does not.
bool isRegularFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Empty items are dropped: " a, ,b," gives a and b.
std::vector<std::string> splitList(std::string_view value) {
    std::vector<std::string> out;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        const std::string_view item = trim(value.substr(0, comma));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return out;
}

// The whole text must be a number from 0 to 100000, so "48px", an empty value and "-1" all give
// the fallback. The upper limit also keeps the size and threshold sums below well within an int.
int toInt(std::string_view value, int fallback) {
    const std::string text(value);
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || v < 0 || v > 100000) return fallback;
    return static_cast<int>(v);
}

// group -> key -> value of an index.theme file.
using IniGroups = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

// Keys before the first group header are ignored, and a header that comes again adds to its
// earlier group. `current` stays valid while groups are added because a std::map does not move its
// elements.
IniGroups parseIni(std::string_view text) {
    IniGroups groups;
    std::map<std::string, std::string> *current = nullptr;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &groups[std::string(line.substr(1, line.size() - 2))];
            continue;
        }
        const size_t eq = line.find('=');
        if (current == nullptr || eq == std::string_view::npos) continue;
        // emplace keeps the first value when a key is repeated.
        current->emplace(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
    }
    return groups;
}

// The fallback stands in only for a missing key; a key with an empty value returns the empty text.
std::string valueOr(const std::map<std::string, std::string> &group, const char *key, std::string fallback = {}) {
    const auto it = group.find(key);
    return it == group.end() ? fallback : it->second;
}

}  // namespace

IconThemeLookup::IconThemeLookup(std::vector<std::string> baseDirs, std::vector<std::string> pixmapDirs,
                                 std::vector<std::string> themes)
    : baseDirs_(std::move(baseDirs)), pixmapDirs_(std::move(pixmapDirs)), themes_(std::move(themes)) {
    // hicolor is the icon theme rules' common fallback, so it is searched last unless the caller
    // has already placed it in the list.
    if (std::find(themes_.begin(), themes_.end(), "hicolor") == themes_.end()) themes_.emplace_back("hicolor");
}

std::optional<std::string> IconThemeLookup::find(std::string_view icon, int size) {
    if (icon.empty()) return std::nullopt;
    // An absolute path names one file: it is returned when it exists, and no theme is searched
    // otherwise.
    if (icon.front() == '/') {
        std::string path(icon);
        if (isRegularFile(path)) return path;
        return std::nullopt;
    }
    // The name is pasted into paths below, so one with a slash could lead out of the theme's
    // folders.
    if (icon.find('/') != std::string_view::npos) return std::nullopt;
    // Entries often name the file ("app.png") where the rules want the bare name.
    for (std::string_view ext : kExtensions) {
        // Strips one extension only: "app.png.svg" becomes "app.png". The strict comparison leaves
        // a name that is nothing but ".png" whole.
        if (icon.size() > ext.size() && icon.substr(icon.size() - ext.size()) == ext) {
            icon.remove_suffix(ext.size());
            break;
        }
    }
    // Each theme is searched with its parents before the next one starts, so an icon inherited by
    // the first theme wins over a better size in the second.
    for (const std::string &name : themes_) {
        std::vector<std::string> visited;
        if (auto found = findInTheme(name, icon, size, 0, visited)) return found;
    }
    // Pixmap folders have no size information, so they come after every theme and the first file
    // found is taken.
    for (const std::string &dir : pixmapDirs_) {
        for (std::string_view ext : kExtensions) {
            std::string path = dir + "/" + std::string(icon) + std::string(ext);
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IconThemeLookup::findInTheme(const std::string &name, std::string_view icon, int size,
                                                        int depth, std::vector<std::string> &visited) {
    // Inherits= chains can loop in broken themes.
    if (depth > 16 || std::find(visited.begin(), visited.end(), name) != visited.end()) return std::nullopt;
    // The list covers the whole walk, not just the current chain, so a parent shared by two themes
    // is searched once per walk.
    visited.push_back(name);
    const Theme *t = theme(name);
    if (t == nullptr) return std::nullopt;
    if (auto found = lookupIcon(name, *t, icon, size)) return found;
    // Parents are tried depth first in the order of Inherits, and only when this theme has the
    // icon in no size at all.
    for (const std::string &parent : t->parents) {
        if (auto found = findInTheme(parent, icon, size, depth + 1, visited)) return found;
    }
    return std::nullopt;
}

const IconThemeLookup::Theme *IconThemeLookup::theme(const std::string &name) {
    // The empty entry goes in before any file is read, so a theme without a usable index.theme is
    // remembered as absent and later calls do not read the disk for it again.
    auto [it, inserted] = themeCache_.try_emplace(name);
    if (!inserted) return it->second ? &*it->second : nullptr;
    // The first base folder whose index.theme has an [Icon Theme] group describes the theme. The
    // icons themselves are still looked for under every base folder, in lookupIcon.
    for (const std::string &base : baseDirs_) {
        const auto text = readRegularFile(base + "/" + name + "/index.theme", kMaxIndexBytes);
        if (!text) continue;
        const IniGroups groups = parseIni(*text);
        const auto main = groups.find("Icon Theme");
        if (main == groups.end()) continue;
        Theme t;
        t.parents = splitList(valueOr(main->second, "Inherits"));
        for (const std::string &subdir : splitList(valueOr(main->second, "Directories"))) {
            const auto group = groups.find(subdir);
            // A folder that is listed but has no group of its own has no known size, so it is left
            // out.
            if (group == groups.end()) continue;
            const auto &keys = group->second;
            // Only scale-1 folders: the cache renders at the configured pixel size, not per display scale.
            if (toInt(valueOr(keys, "Scale", "1"), 1) != 1) continue;
            ThemeDir d;
            d.subdir = subdir;
            d.size = toInt(valueOr(keys, "Size"), 0);
            // Size has no default: missing or unreadable, it becomes 0 and the folder is skipped.
            if (d.size <= 0) continue;
            // Absent bounds fall back to Size, so a scalable folder without them matches just that
            // size.
            d.minSize = toInt(valueOr(keys, "MinSize"), d.size);
            d.maxSize = toInt(valueOr(keys, "MaxSize"), d.size);
            d.threshold = toInt(valueOr(keys, "Threshold"), 2);
            const std::string type = valueOr(keys, "Type", "Threshold");
            // An unknown Type is treated like a missing one, as a threshold folder.
            d.type = type == "Fixed" ? DirType::fixed : type == "Scalable" ? DirType::scalable : DirType::threshold;
            t.dirs.push_back(std::move(d));
        }
        it->second = std::move(t);
        return &*it->second;
    }
    return nullptr;
}

std::optional<std::string> IconThemeLookup::lookupIcon(const std::string &themeName, const Theme &t,
                                                       std::string_view icon, int size) {
    // Exact matches first, then the folder nearest in size.
    for (const ThemeDir &dir : t.dirs) {
        if (!matchesSize(dir, size)) continue;
        // Folder order counts before base folder order, and a PNG is preferred to an SVG in the
        // same place.
        for (const std::string &base : baseDirs_) {
            for (std::string_view ext : kExtensions) {
                std::string path = base + "/" + themeName + "/" + dir.subdir + "/" + std::string(icon) + std::string(ext);
                if (isRegularFile(path)) return path;
            }
        }
    }
    std::optional<std::string> closest;
    int best = INT_MAX;
    for (const ThemeDir &dir : t.dirs) {
        const int distance = sizeDistance(dir, size);
        // On a tie the folder listed earlier stays. Skipping here also saves the file checks for
        // folders that could not win.
        if (distance >= best) continue;
        for (const std::string &base : baseDirs_) {
            bool found = false;
            for (std::string_view ext : kExtensions) {
                std::string path = base + "/" + themeName + "/" + dir.subdir + "/" + std::string(icon) + std::string(ext);
                if (isRegularFile(path)) {
                    closest = std::move(path);
                    // Lowered only once a file is found, so a near folder that lacks the icon does
                    // not shut out a farther one that has it.
                    best = distance;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
    }
    return closest;
}

bool IconThemeLookup::matchesSize(const ThemeDir &dir, int size) {
    switch (dir.type) {
    case DirType::fixed: return dir.size == size;
    case DirType::scalable: return dir.minSize <= size && size <= dir.maxSize;
    // Size 48 with threshold 2 accepts 46 to 50.
    case DirType::threshold: return dir.size - dir.threshold <= size && size <= dir.size + dir.threshold;
    }
    return false;
}

// How far the wanted size lies outside the range the folder serves, 0 inside it. For a wanted 64,
// a fixed 48 is 16 away, a threshold folder of 48 with 2 is 64 - 50 = 14 away, and a scalable one
// from 16 to 256 is 0 away.
int IconThemeLookup::sizeDistance(const ThemeDir &dir, int size) {
    int low = dir.size;
    int high = dir.size;
    if (dir.type == DirType::scalable) {
        low = dir.minSize;
        high = dir.maxSize;
    } else if (dir.type == DirType::threshold) {
        low = dir.size - dir.threshold;
        high = dir.size + dir.threshold;
    }
    if (size < low) return low - size;
    if (size > high) return size - high;
    return 0;
}

}  // namespace quillmoor::native
