// Every step is relative to a folder descriptor we checked, so nothing on the path can be swapped
// between the check and the use.
#include "icons/IconFileStore.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::native {
namespace {

// Opens or creates one private folder below `parentFd`.
UniqueFd openPrivateFolder(int parentFd, const char *name) {
    // An existing folder is as good as a new one, so EEXIST passes; the checks below decide
    // whether it may be used.
    if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
    // O_NOFOLLOW makes the open fail on a link. From here on the checks look at the opened
    // descriptor, not at the name.
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return UniqueFd();
    // Any group or other right is taken away: 0755 & 077 is 055, so such a folder is set to 0700.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return UniqueFd();
    return fd;
}

// A folder above the icon directory: links are followed, but only ours or root's, and only into folders
// that no one but us or root can change.
UniqueFd openTrustedAncestor(int parentFd, const char *name) {
    if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
    const uid_t me = ::geteuid();
    struct stat link {};
    // Looks at the entry itself, because the open below follows a link and would show only its
    // target.
    if (::fstatat(parentFd, name, &link, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
    if (S_ISLNK(link.st_mode) && link.st_uid != me && link.st_uid != 0) return UniqueFd();
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return UniqueFd();
    const bool trustedOwner = st.st_uid == me || st.st_uid == 0;
    // Write access for group or others lets them swap entries unless the sticky bit limits
    // renaming to owners: 1777 passes, 0777 and 0775 do not.
    const bool othersCanRename = (st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0;
    if (!trustedOwner || othersCanRename) return UniqueFd();
    return fd;
}

// Together with the process ID this keeps temporary names apart between threads and between
// processes.
std::atomic<uint64_t> gTempCounter{0};

}  // namespace

std::optional<IconFileStore> IconFileStore::open(const std::string &iconDirectory) {
    if (iconDirectory.empty() || iconDirectory.front() != '/') return std::nullopt;
    std::vector<std::string> names;
    // Splits the path into plain names: "/home//u/./icons/" gives home, u and icons. A ".."
    // refuses the whole path.
    for (size_t start = 1; start <= iconDirectory.size();) {
        size_t end = iconDirectory.find('/', start);
        if (end == std::string::npos) end = iconDirectory.size();
        std::string name = iconDirectory.substr(start, end - start);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = end + 1;
    }
    if (names.empty()) return std::nullopt;
    UniqueFd fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Walks all names but the last, each opened relative to the folder before it; a failed step
    // leaves fd invalid and ends the walk.
    for (size_t i = 0; fd.valid() && i + 1 < names.size(); ++i) fd = openTrustedAncestor(fd.get(), names[i].c_str());
    if (fd.valid()) fd = openPrivateFolder(fd.get(), names.back().c_str());
    if (fd.valid()) fd = openPrivateFolder(fd.get(), "v1");
    if (!fd.valid()) return std::nullopt;
    std::string folder;
    for (const std::string &name : names) folder += "/" + name;
    return IconFileStore(std::move(fd), folder + "/v1");
}

bool IconFileStore::has(std::string_view name) const {
    struct stat st {};
    const std::string n(name);
    return ::fstatat(fd_.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IconFileStore::publish(std::string_view name, std::string_view bytes) const {
    // Refusing a leading dot rules out "." and ".." and keeps icon names apart from the temporary
    // names, which start with one.
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return false;
    const std::string finalName(name);
    const std::string temp = "." + finalName + "." + std::to_string(::getpid()) + "." +
                             std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
    // O_EXCL fails on a name that is already there, so a leftover file is never written into.
    UniqueFd fd(::openat(fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too. release()
    // gives up ownership first, so the descriptor is not closed twice.
    const bool written = done == bytes.size() && ::close(fd.release()) == 0;
    // The rename replaces an older icon of that name in one step; on failure the temporary file is
    // removed.
    if (!written || ::renameat(fd_.get(), temp.c_str(), fd_.get(), finalName.c_str()) != 0) {
        ::unlinkat(fd_.get(), temp.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace quillmoor::native
