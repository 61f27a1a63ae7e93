/*
 * Finds the Flatpak app ID of a process in one of two ways: from the .flatpak-info file at the
 * root folder the process sees, or from the name of its systemd scope in the cgroup file. Both
 * start from foreignRootAt, which pins the process's root and gives nothing when it is this
 * program's own root. A program-wide setting records which way to use; it is handed out to
 * callers, and the lookups here do not consult it. An empty string means that no app was found.
 */
#include "icons/FlatpakApp.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/ExecutableLane.h"

namespace quillmoor::native {
namespace {

constexpr size_t kMaxInfoBytes = 64u * 1024u;
constexpr size_t kMaxCgroupBytes = 64u * 1024u;

// Starts with the root folder; readNoProcessRoots moves it to cgroup, and nothing in this file
// moves it back.
std::atomic<FlatpakAppSource> gSource{FlatpakAppSource::rootFolder};

// Flatpak's app IDs are dotted names of letters, digits, "_" and "-"; anything else is no app's.
bool plausibleAppId(std::string_view id) {
    // At least one dot is required, so a plain word is refused.
    if (id.empty() || id.size() > 255 || id.find('.') == std::string_view::npos) return false;
    for (const char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

// Returns -1 for anything but a hexadecimal digit; callers test for that before they combine two
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A unit name's "\xNN" escapes (systemd writes a "-" inside a name that way) read back.
std::string unescapedUnitName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie within the name, otherwise the backslash is copied like any other
        // character. "\x2d" gives 2 * 16 + 13 = 45, which is "-".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hexDigit(name[i + 2]) >= 0 &&
            hexDigit(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(name[i + 2]) * 16 + hexDigit(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// "app-flatpak-ID-N.scope" -> ID; empty for any other name.
std::string appOfScope(std::string_view unit) {
    constexpr std::string_view kPrefix = "app-flatpak-";
    constexpr std::string_view kSuffix = ".scope";
    // The "less or equal" also refuses a name with nothing between prefix and suffix, and ensures
    // that prefix and suffix do not overlap.
    if (unit.size() <= kPrefix.size() + kSuffix.size() || unit.substr(0, kPrefix.size()) != kPrefix ||
        unit.substr(unit.size() - kSuffix.size()) != kSuffix) {
        return {};
    }
    std::string_view middle = unit.substr(kPrefix.size(), unit.size() - kPrefix.size() - kSuffix.size());
    // The number after the last "-" tells instances apart.
    const size_t dash = middle.rfind('-');
    // app-flatpak-org.example.App-1234.scope leaves org.example.App-1234 in the middle, split into
    // org.example.App and 1234. Without a dash, or with anything but digits after the last one, it
    // is not an app's scope.
    if (dash == std::string_view::npos || dash + 1 == middle.size() ||
        middle.find_first_not_of("0123456789", dash + 1) != std::string_view::npos) {
        return {};
    }
    std::string id = unescapedUnitName(middle.substr(0, dash));
    // Checked after unescaping, because an escape can produce any byte, a "/" included.
    return plausibleAppId(id) ? id : std::string();
}

// While known is false the other fields mean nothing, and no root can be taken for this program's
// own.
struct RootIdentity {
    bool known = false;
    uint32_t major = 0, minor = 0;
    uint64_t inode = 0;
};

// Asked once, on the first call, and kept; initialising a local static is thread-safe.
const RootIdentity &ownRoot() {
    static const RootIdentity own = [] {
        RootIdentity id;
        struct statx facts {};
        if (::statx(AT_FDCWD, "/", AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_INO, &facts) == 0) {
            id = {true, facts.stx_dev_major, facts.stx_dev_minor, facts.stx_ino};
        }
        return id;
    }();
    return own;
}

}  // namespace

// Takes the first line starting with "name=" inside the [Application] group. Lines are not
// trimmed, so spaces around the key or the "=" prevent a match.
std::string flatpakAppFromInfo(std::string_view text) {
    bool inGroup = false;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Application]";
        } else if (inGroup && line.rfind("name=", 0) == 0) {
            return std::string(line.substr(5));
        }
    }
    return {};
}

std::string flatpakAppFromCgroup(std::string_view text) {
    std::string found;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // "HIERARCHY:CONTROLLERS:PATH"; the path may hold ":" itself.
        const size_t first = line.find(':');
        // The npos case is kept apart because npos + 1 would wrap to 0 and search from the start.
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view path = line.substr(second + 1);
        // The innermost scope, should one hold another.
        while (!path.empty()) {
            const size_t slash = path.find('/');
            if (std::string id = appOfScope(path.substr(0, slash)); !id.empty()) found = std::move(id);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        }
    }
    return found;
}

FlatpakAppSource flatpakAppSource() noexcept { return gSource.load(std::memory_order_acquire); }

void readNoProcessRoots() noexcept { gSource.store(FlatpakAppSource::cgroup, std::memory_order_release); }

// Null has two meanings that callers cannot tell apart: the root could not be opened or examined,
// or it is this program's own.
std::shared_ptr<const ForeignRoot> foreignRootAt(int processDirFd) {
    // The link names the folder itself; O_PATH asks its file system nothing, nor does a statx that
    // refreshes nothing.
    UniqueFd fd(::openat(processDirFd, "root", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statx facts {};
    if (!fd.valid() ||
        ::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_INO, &facts) != 0) {
        return nullptr;
    }
    const RootIdentity &own = ownRoot();
    // Inode numbers are unique only within one file system, so the device has to match as well.
    if (own.known && own.major == facts.stx_dev_major && own.minor == facts.stx_dev_minor &&
        own.inode == facts.stx_ino) {
        return nullptr;
    }
    auto root = std::make_shared<ForeignRoot>();
    // The descriptor moves into the shared object and stays open as long as someone holds it, so
    // the root can be used after the process has ended.
    root->fd = std::move(fd);
    root->device = ::makedev(facts.stx_dev_major, facts.stx_dev_minor);
    // Derived from the same device numbers as the device field above, so both describe the file
    // system the root is on.
    root->lane = deviceLane(facts.stx_dev_major, facts.stx_dev_minor);
    return root;
}

std::string flatpakAppOfScope(int processDirFd) { return flatpakAppOfScope(processDirFd, foreignRootAt(processDirFd)); }

// Without a foreign root the cgroup file is not even read: a process that shares this program's
// root gets no app, whatever its scope is called.
std::string flatpakAppOfScope(int processDirFd, const std::shared_ptr<const ForeignRoot> &root) {
    std::string cgroup;
    if (root == nullptr || ProcFs::readFileAt(processDirFd, "cgroup", cgroup, kMaxCgroupBytes) != 0) {
        return {};
    }
    return flatpakAppFromCgroup(cgroup);
}

// Works in two steps: pin the name without opening what it leads to, check what was pinned, and
// only then open it for reading.
std::string flatpakAppBeneath(const ForeignRoot &root) {
    // One name right below the root, no link of any kind; a mount on that name is crossed without a
    // question to what is mounted there (O_PATH), and then refused by its device.
    open_how how{};
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const UniqueFd pinned(static_cast<int>(::syscall(SYS_openat2, root.fd.get(), ".flatpak-info", &how, sizeof how)));
    struct statx facts {};
    // Type and device are both checked before any content is read. The mask test is needed because
    // a file system may leave the type unfilled, and the mode would then say nothing.
    if (!pinned.valid() ||
        ::statx(pinned.get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE, &facts) != 0 ||
        (facts.stx_mask & STATX_TYPE) == 0 || !S_ISREG(facts.stx_mode) ||
        ::makedev(facts.stx_dev_major, facts.stx_dev_minor) != root.device) {
        return {};
    }
    // Opened again as what was checked, not by its name, which may be something else by now.
    const std::string self = "/proc/self/fd/" + std::to_string(pinned.get());
    // An O_PATH descriptor cannot be read from, hence the second open. The path holds the number
    // of pinned, so pinned must stay open until this call is done.
    const UniqueFd file(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    std::string text;
    if (!file.valid() || ProcFs::rereadFile(file.get(), text, kMaxInfoBytes) != 0) {
        return {};
    }
    return flatpakAppFromInfo(text);
}

}  // namespace quillmoor::native
