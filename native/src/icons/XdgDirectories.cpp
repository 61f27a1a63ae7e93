// Reads the XDG variables by their documented rules: relative paths are invalid and ignored.
#include "icons/XdgDirectories.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace quillmoor::native {
namespace {

// Unset, empty and relative values all come back empty, so callers need a single test before
// falling back to a default.
std::string envPath(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// Keeps order and duplicates: "/a::b:/c" gives /a and /c.
std::vector<std::string> splitAbsolute(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view item = list.substr(0, colon);
        if (!item.empty() && item.front() == '/') out.emplace_back(item);
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

std::string homeFolder() {
    std::string home = envPath("HOME");
    if (!home.empty()) return home;
    struct passwd pw {};
    struct passwd *result = nullptr;
    char buffer[4096];
    // A return of 0 with a null result means the user has no entry, so both are tested. pw_dir
    // points into the local buffer; returning it as a std::string copies it out in time.
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    return {};
}

}  // namespace

std::vector<std::string> XdgDirectories::dataSearchPath() const {
    std::vector<std::string> out;
    if (!dataHome.empty()) out.push_back(dataHome);
    out.insert(out.end(), dataDirs.begin(), dataDirs.end());
    return out;
}

std::vector<std::string> XdgDirectories::iconThemeSearchPath() const {
    std::vector<std::string> out;
    // With no home known this would otherwise name /.icons at the root.
    if (!home.empty()) out.push_back(home + "/.icons");
    for (const std::string &dir : dataSearchPath()) out.push_back(dir + "/icons");
    return out;
}

// The order matters: home is settled first because the data and cache defaults build on it, and
// dataHome before the Flatpak folders, one of which lies below it.
XdgDirectories XdgDirectories::fromEnvironment() {
    XdgDirectories dirs;
    dirs.home = homeFolder();
    const std::string &home = dirs.home;
    dirs.dataHome = envPath("XDG_DATA_HOME");
    if (dirs.dataHome.empty() && !home.empty()) dirs.dataHome = home + "/.local/share";
    dirs.cacheHome = envPath("XDG_CACHE_HOME");
    if (dirs.cacheHome.empty() && !home.empty()) dirs.cacheHome = home + "/.cache";
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    dirs.dataDirs = splitAbsolute(dataDirs != nullptr ? dataDirs : "");
    // Also reached when the variable is set but holds no absolute path.
    if (dirs.dataDirs.empty()) dirs.dataDirs = {"/usr/local/share", "/usr/share"};
    // Flatpak's exports are usually listed already (its profile script adds them); add them when not.
    for (std::string exports : {dirs.dataHome.empty() ? std::string() : dirs.dataHome + "/flatpak/exports/share",
                                std::string("/var/lib/flatpak/exports/share")}) {
        if (exports.empty()) continue;
        bool listed = false;
        // The same folder may be listed with a trailing slash, and a second entry would have it
        // searched twice.
        for (const auto &d : dirs.dataDirs) listed = listed || d == exports || d == exports + "/";
        // Appended last, so folders already listed keep precedence. The loop variable is a copy,
        // which makes the move possible.
        if (!listed) dirs.dataDirs.push_back(std::move(exports));
    }
    const char *path = std::getenv("PATH");
    dirs.programDirs = splitAbsolute(path != nullptr ? path : "");
    if (dirs.programDirs.empty()) dirs.programDirs = {"/usr/local/bin", "/usr/bin", "/bin"};
    return dirs;
}

}  // namespace quillmoor::native
