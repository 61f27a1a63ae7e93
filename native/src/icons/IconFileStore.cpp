// Every step is relative to a folder descriptor we checked, so a link planted on the path is refused
// rather than followed.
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
    if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return UniqueFd();
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return UniqueFd();
    return fd;
}

std::atomic<uint64_t> gTempCounter{0};

}  // namespace

std::optional<IconFileStore> IconFileStore::open(const std::string &parent) {
    if (parent.empty() || parent.front() != '/') return std::nullopt;
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    for (const char *name : {"quillmoor", "icons", "v1"}) {
        fd = openPrivateFolder(fd.get(), name);
        if (!fd.valid()) return std::nullopt;
    }
    return IconFileStore(std::move(fd), parent + "/quillmoor/icons/v1");
}

bool IconFileStore::has(std::string_view name) const {
    struct stat st {};
    const std::string n(name);
    return ::fstatat(fd_.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IconFileStore::publish(std::string_view name, std::string_view bytes) const {
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return false;
    const std::string finalName(name);
    const std::string temp = "." + finalName + "." + std::to_string(::getpid()) + "." +
                             std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
    UniqueFd fd(::openat(fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == bytes.size() && ::close(fd.release()) == 0;
    if (!written || ::renameat(fd_.get(), temp.c_str(), fd_.get(), finalName.c_str()) != 0) {
        ::unlinkat(fd_.get(), temp.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace quillmoor::native
