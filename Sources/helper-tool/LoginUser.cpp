#include "LoginUser.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include "UserNamespaceOwner.h"

namespace quillmoor::helper {
namespace {

// One line per hierarchy, each path at most PATH_MAX: room for every hierarchy a kernel mounts.
constexpr std::size_t kMaxCgroupBytes = 64 * 1024;
constexpr std::size_t kMaxStatBytes = 4096;

struct FileRead {
    int error = 0;  // errno; E2BIG past the cap
    std::string text;
};

// Reads a small file of /proc whole. procfs answers at once, so this may run on the accepting thread.
FileRead readSmall(const std::string &path, std::size_t cap) {
    FileRead read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.error = errno;
            break;
        }
        if (n == 0) break;
        if (read.text.size() + static_cast<std::size_t>(n) > cap) {
            read.error = E2BIG;
            break;
        }
        read.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read;
}

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot. The name before it may hold
// anything, ')' and spaces included, so the fields are counted from its last ')'.
std::optional<uint64_t> startTicks(const std::string &folder) {
    const FileRead stat = readSmall(folder + "/stat", kMaxStatBytes);
    const auto close = stat.text.rfind(')');
    if (stat.error != 0 || close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(stat.text).substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const auto begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(begin);
        const auto end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            uint64_t ticks = 0;
            const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + end, ticks);
            if (ec != std::errc() || ptr != rest.data() + end) return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

// A uid as systemd writes it in a slice's name: decimal digits only, no leading zero, within uid_t and not
// (uid_t)-1. Any other spelling is not a slice systemd made.
std::optional<uint32_t> canonicalUid(std::string_view digits) {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value >= UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// The user of a cgroup path whose first two components are exactly user.slice and user-UID.slice. Deeper
// components lie in the user's delegated subtree, named as the user likes: they say nothing.
std::optional<uint32_t> sliceOfPath(std::string_view path) {
    constexpr std::string_view top = "/user.slice/user-";
    constexpr std::string_view suffix = ".slice";
    if (!path.starts_with(top)) return std::nullopt;
    path.remove_prefix(top.size());
    std::string_view name = path.substr(0, path.find('/'));
    if (!name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
    return canonicalUid(name);
}

bool listsController(std::string_view controllers, std::string_view wanted) {
    while (!controllers.empty()) {
        const auto comma = controllers.find(',');
        if (controllers.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::optional<uint32_t> LoginUser::sliceOwner(std::string_view text) {
    std::optional<std::string_view> unified;
    std::optional<std::string_view> named;
    int unifiedLines = 0;
    int namedLines = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // "ID:CONTROLLERS:PATH"; the path may hold ':' itself.
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            ++unifiedLines;
            unified = path;
        } else if (listsController(controllers, "name=systemd")) {
            ++namedLines;
            named = path;
        }
    }
    // The kernel lists each hierarchy once; a text that lists one twice is not believed about it.
    if (unifiedLines == 1) {
        if (const auto owner = sliceOfPath(*unified)) return owner;
    }
    if (namedLines == 1) return sliceOfPath(*named);
    return std::nullopt;
}

CountedUser LoginUser::countedUser(const HelperPeer &peer, const std::string &procRoot) {
    using Kind = CountedUser::Kind;
    if (peer.pid <= 0 || !(peer.identified || peer.holderUnconfirmed)) return {};
    if (peer.uid == 0) return CountedUser::user(0);
    const std::string folder = procRoot + "/" + std::to_string(peer.pid);
    const int userNamespace = ::open((folder + "/ns/user").c_str(), O_RDONLY | O_CLOEXEC);
    const int namespaceError = userNamespace < 0 ? errno : 0;
    UserNamespacePlace place{UserNamespacePlace::Kind::host, 0};
    if (userNamespace >= 0) {
        place = UserNamespaceOwner::placeOf(userNamespace);
        ::close(userNamespace);
    }
    const FileRead cgroup = readSmall(folder + "/cgroup", kMaxCgroupBytes);
    // What was read is the peer's only if the peer still lived after the read, so that its pid was nobody
    // else's yet: its pidfd says so where there is one, else its start time, unchanged.
    const bool samePeer = peer.pidfd ? peer.stillConnectedProcess() : startTicks(folder) == peer.startTimeTicks;
    if (!samePeer) return {};
    // No such link for a live process: a kernel without user namespaces, where every process is the host's.
    if (namespaceError != 0 && namespaceError != ENOENT) return {Kind::unknown, 0};
    if (place.kind == UserNamespacePlace::Kind::unknown) return {Kind::unknown, 0};
    if (place.kind == UserNamespacePlace::Kind::owned && place.owner != 0) return CountedUser::user(place.owner);
    // No such file for a live process: a kernel without cgroups, where the uid is all there is.
    if (cgroup.error == ENOENT) return CountedUser::user(peer.uid);
    // A path made too long to be shown (the user's subtree may be deep) must not make each uid its own user
    // again: such a peer shares the bucket of those that cannot be told apart.
    if (cgroup.error != 0) return {Kind::unknown, 0};
    const auto owner = sliceOwner(cgroup.text);
    return CountedUser::user(owner && *owner != 0 ? *owner : peer.uid);
}

}  // namespace quillmoor::helper
