/*
 * Finds the package that owns a file by reading dpkg's text files directly. ownerOf first widens
 * the path to the spellings dpkg may have recorded, then searches the package lists in name order
 * until one holds a spelling as a whole line. Only for that package does it read the digests and
 * the status file, to fill in MD5, version and size. Nothing is kept between calls except the root
 * folder, so each lookup sees the files as they are then.
 */
#include "security/DpkgDatabase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

constexpr size_t kMaxListFile = 64u << 20;

bool sameFile(const std::string &a, const std::string &b) {
    // stat follows symbolic links, so /bin/ls and /usr/bin/ls match where /bin links to usr/bin.
    // Inode numbers are unique only within a device, hence both comparisons. A missing file
    // matches nothing.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether `text` holds `line` as a whole line.
bool hasLine(std::string_view text, std::string_view line) {
    // Substring hits are not enough: "/usr/bin/ls" also occurs in "/usr/bin/lsblk". `line` must
    // not be empty, or the search could stop advancing; ownerOf passes absolute paths only.
    size_t pos = 0;
    while ((pos = text.find(line, pos)) != std::string_view::npos) {
        const bool starts = pos == 0 || text[pos - 1] == '\n';
        const size_t end = pos + line.size();
        if (starts && (end == text.size() || text[end] == '\n')) {
            return true;
        }
        pos = end;
    }
    return false;
}

std::vector<std::string> listFiles(const std::string &folder) {
    std::vector<std::string> names;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return names;
    }
    DIR *dir = ::fdopendir(fd.release());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() > 5 && name.substr(name.size() - 5) == ".list") {
            names.emplace_back(name.substr(0, name.size() - 5));
        }
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes ownerOf pick the same package each time when
    // several list one path.
    std::sort(names.begin(), names.end());
    return names;
}

// The value of `field` in the status stanza of `package` ("name" or "name:arch").
std::string statusField(std::string_view status, const std::string &package, std::string_view field) {
    // "libc6:amd64" splits into name and architecture, while a plain "bash" leaves arch empty and
    // takes the first stanza of that name.
    const size_t colon = package.find(':');
    const std::string name = package.substr(0, colon);
    const std::string arch = colon == std::string::npos ? std::string() : package.substr(colon + 1);
    size_t pos = 0;
    while (pos < status.size()) {
        // Stanzas are separated by a blank line; the last may end with the text instead.
        size_t end = status.find("\n\n", pos);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view stanza = status.substr(pos, end - pos);
        auto value = [&](std::string_view key) -> std::string_view {
            const std::string prefix = std::string(key) + ": ";
            // The key has to begin a line, so "Version" is not found inside "Config-Version: ".
            size_t at = stanza.substr(0, prefix.size()) == prefix ? 0 : stanza.find("\n" + prefix);
            if (at == std::string_view::npos) {
                return {};
            }
            // A later hit points at the newline before the key, hence one more to skip: "Version:
            // " has 9 characters, so a newline at 20 puts the value at 30.
            at += at == 0 ? prefix.size() : prefix.size() + 1;
            const size_t lineEnd = stanza.find('\n', at);
            return stanza.substr(at, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - at);
        };
        if (value("Package") == name && (arch.empty() || value("Architecture") == arch)) {
            return std::string(value(field));
        }
        pos = end + 2;
    }
    return {};
}

std::optional<uint64_t> kibibytes(std::string_view digits) {
    uint64_t kib = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kib);
    // The whole text must be digits, so "12 kB" and an absent field both give nullopt. The upper
    // bound keeps the shift below from losing high bits; "12" becomes 12288.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || kib > (UINT64_MAX >> 10)) {
        return std::nullopt;
    }
    return kib << 10;
}

}  // namespace

DpkgDatabase::DpkgDatabase(std::string root) : root_(std::move(root)) {}

bool DpkgDatabase::available() const {
    struct stat st {};
    return ::stat((root_ + "/info").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> DpkgDatabase::aliasesOf(const std::string &path) {
    std::vector<std::string> names{path};
    // The slash after each name keeps /lib64/ from matching /lib/, so a path gains at most one
    // other spelling.
    for (std::string_view top : {"bin", "sbin", "lib", "lib32", "lib64", "libx32"}) {
        const std::string merged = "/usr/" + std::string(top) + "/";
        const std::string split = "/" + std::string(top) + "/";
        std::string other;
        if (path.rfind(merged, 0) == 0) {
            other = split + path.substr(merged.size());
        } else if (path.rfind(split, 0) == 0) {
            other = merged + path.substr(split.size());
        }
        // Where the two folders are separate, the other spelling may be a different file or none,
        // and adding it could name the wrong owner.
        if (!other.empty() && sameFile(path, other)) {
            names.push_back(other);
        }
    }
    return names;
}

std::optional<PackageOwner> DpkgDatabase::ownerOf(const std::string &path) const {
    if (path.empty() || path[0] != '/') {
        return std::nullopt;
    }
    const std::vector<std::string> names = aliasesOf(path);
    const std::string info = root_ + "/info/";
    std::string text;
    for (const std::string &package : listFiles(info)) {
        if (ProcFs::readFileAt(AT_FDCWD, (info + package + ".list").c_str(), text, kMaxListFile) != 0) {
            // An unreadable list only rules out its own package; the search goes on.
            continue;
        }
        auto listed = std::find_if(names.begin(), names.end(), [&](const std::string &n) { return hasLine(text, n); });
        if (listed == names.end()) {
            continue;
        }
        PackageOwner owner;
        owner.package = package;
        if (ProcFs::readFileAt(AT_FDCWD, (info + package + ".md5sums").c_str(), text, kMaxListFile) == 0) {
            // Lines are "<md5>  <path without the leading slash>".
            for (const std::string &name : names) {
                // The digest may be recorded under either spelling, so each is tried until one
                // yields it.
                const std::string suffix = "  " + name.substr(1);
                size_t pos = 0;
                while ((pos = text.find(suffix, pos)) != std::string::npos) {
                    const size_t end = pos + suffix.size();
                    // `pos` is at the first of the two blanks, so the digest fills the 32
                    // characters before it and must start a line. If a first line is 45 characters
                    // with its newline, the second has its blanks at 77 and text[44] is that
                    // newline.
                    if (pos >= 32 && (pos == 32 || text[pos - 33] == '\n') && (end == text.size() || text[end] == '\n')) {
                        owner.recordedMd5 = text.substr(pos - 32, 32);
                        break;
                    }
                    pos = end;
                }
                if (!owner.recordedMd5.empty()) {
                    break;
                }
            }
        }
        // Failing to read the digests or the status file does not undo the match: the owner is
        // still returned, without those details.
        if (ProcFs::readFileAt(AT_FDCWD, (root_ + "/status").c_str(), text, kMaxListFile) == 0) {
            owner.version = statusField(text, package, "Version");
            owner.installedSizeBytes = kibibytes(statusField(text, package, "Installed-Size"));
        }
        return owner;
    }
    return std::nullopt;
}

}  // namespace quillmoor::native
