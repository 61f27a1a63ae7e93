/*
 * Reads files, symbolic links and numerically named folder entries below one root folder, which
 * the constructor opens once and keeps open. Member calls check that descriptor first and report
 * the kept open error if there is none, then resolve their path relative to it. All walks share
 * one readdir loop and all file reads one read loop; the functions above them settle who owns the
 * descriptor and where reading starts. Failures come back as an errno value, or in errno where a
 * descriptor is returned; listPids without an argument drops them.
 */
#include "platform/ProcFs.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/ProcStat.h"

namespace quillmoor::native {

namespace {

// Hands each numeric entry ("0", never "00") of the folder, from directory position `start` (0: the
// beginning), to `visit` with the position that follows it; takes ownership of `fd`.
template <typename Visit>
int walkNumericEntriesFrom(int fd, long start, Visit &&visit) {
    DIR *dir = ::fdopendir(fd);
    // fdopendir takes the descriptor over only on success, so a failure closes it here, after
    // errno is saved, because close may overwrite it.
    if (dir == nullptr) {
        int err = errno;
        ::close(fd);
        return err;
    }
    if (start > 0) {
        ::seekdir(dir, start);
    }
    for (;;) {
        // readdir reports the end and an error alike with null; only errno tells them apart, and a
        // listing cut short by an error must not pass for a complete one.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (entry == nullptr) {
            const int err = errno;
            ::closedir(dir);
            return err;
        }
        const char *name = entry->d_name;
        if (name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1] != '\0')) {
            continue;
        }
        int64_t value = 0;
        bool numeric = true;
        for (const char *c = name; *c != '\0'; ++c) {
            // The bound is tested before the digit is added: 214748364 may still take one, giving
            // at most 2147483649, which fits int64 and is refused after the loop if above
            // INT32_MAX.
            if (*c < '0' || *c > '9' || value > INT32_MAX / 10) {
                numeric = false;
                break;
            }
            value = value * 10 + (*c - '0');
        }
        if (numeric && value <= INT32_MAX) {
            // The name lies in the entry, which the next readdir may overwrite, so visit must copy
            // what it keeps.
            visit(static_cast<int32_t>(value), name, static_cast<long>(entry->d_off));
        }
    }
}

int walkNumericEntries(int fd, const std::function<void(int32_t, const char *)> &visit) {
    return walkNumericEntriesFrom(fd, 0, [&](int32_t number, const char *name, long) { visit(number, name); });
}

// Reads `fd` to its end into `out`, at most `maxBytes`: from its start with pread when `fromStart`,
// else from where it stands.
int readWhole(int fd, std::string &out, size_t maxBytes, bool fromStart) {
    // Only a read of 0 bytes counts as the end; a short read just goes on. When a read fills the
    // buffer the chunk doubles, so sizes go 4096, 12288, 28672. A file longer than maxBytes is cut
    // there and still returns 0.
    size_t used = 0;
    size_t chunk = 4096;
    while (used < maxBytes) {
        if (out.size() < used + chunk) {
            out.resize(std::min(maxBytes, used + chunk));
        }
        const ssize_t n = fromStart ? ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used))
                                    : ::read(fd, out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            out.clear();
            return err;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<size_t>(n);
        if (used == out.size()) {
            chunk *= 2;
        }
    }
    out.resize(used);
    return 0;
}

// Reads each entry's link relative to `dirFd` into one buffer reused for the whole walk.
std::function<void(int32_t, const char *)>
linkVisitor(int dirFd, const std::function<void(int32_t, const char *, std::string_view)> &visit) {
    // visit is held by reference and dirFd is not duplicated, so the returned function must
    // outlive neither. The view passed on lasts until the next link overwrites the buffer.
    return [dirFd, &visit, link = std::string()](int32_t number, const char *name) mutable {
        if (ProcFs::readLinkAt(dirFd, name, link) == 0) {
            visit(number, name, link);
        }
    };
}

}  // namespace

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    // Without this check, a self-assignment would close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ProcFs::ProcFs(std::string root) : root_(std::move(root)) {
    rootFd_ = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // errno is still that of open: with -1, neither the assignment nor the temporary's destructor
    // calls close.
    openError_ = rootFd_.valid() ? 0 : errno;
    struct statfs info {};
    kernelProcFs_ = rootFd_.valid() && ::fstatfs(rootFd_.get(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

std::vector<int32_t> ProcFs::listPids() const {
    std::vector<int32_t> pids;
    (void)listPids(pids);
    return pids;
}

// An error partway leaves the pids read so far in out, so only the return value tells a whole
// listing from a cut one.
int ProcFs::listPids(std::vector<int32_t> &out) const {
    out.clear();
    if (!rootFd_.valid()) {
        return openError_;
    }
    out.reserve(1024);
    return listNumericEntriesAt(rootFd_.get(), out);
}

int ProcFs::listNumericEntriesAt(int dirFd, std::vector<int32_t> &out) {
    out.clear();
    return forEachNumericEntryAt(dirFd, [&](int32_t number, const char *) { out.push_back(number); });
}

// Opening "." gives the walk a read position of its own, while dup would share the caller's, and a
// second walk would begin where the first ended. The caller's descriptor stays open.
int ProcFs::forEachNumericEntryAt(int dirFd, const std::function<void(int32_t, const char *)> &visit) {
    // fdopendir takes ownership, so hand it a duplicate that starts at the beginning.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno : walkNumericEntries(fd, visit);
}

int ProcFs::forEachNumericEntryOfOwned(int ownedDirFd, const std::function<void(int32_t, const char *)> &visit) {
    return walkNumericEntries(ownedDirFd, visit);
}

int ProcFs::forEachLinkAt(int dirFd, const std::function<void(int32_t, const char *, std::string_view)> &visit) {
    return forEachNumericEntryAt(dirFd, linkVisitor(dirFd, visit));
}

int ProcFs::forEachLink(const std::string &relative,
                        const std::function<void(int32_t, const char *, std::string_view)> &visit) const {
    if (!rootFd_.valid()) {
        return openError_;
    }
    // One open per folder: a machine-wide walk does this for every process.
    const int fd = ::openat(rootFd_.get(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The same descriptor feeds the walk and resolves the links. The walk owns it and closes it
    // only after the last visit, so it must not be closed here.
    return fd < 0 ? errno : walkNumericEntries(fd, linkVisitor(fd, visit));
}

int ProcFs::bootTimeSeconds(uint64_t &out) const {
    // Held across the read, so threads asking for the first time together share one successful
    // read and get the same value.
    std::lock_guard lock(bootTime_->mutex);
    if (!bootTime_->seconds) {
        std::string text;
        if (int err = readFile("stat", text); err != 0) {
            return err;
        }
        bootTime_->seconds = parseBootTime(text);
        if (!bootTime_->seconds) {
            return EPROTO;
        }
    }
    out = *bootTime_->seconds;
    return 0;
}

// Each call opens its own descriptor, so a walk resumes through the position passed in, not
// through an offset left by an earlier call.
int ProcFs::forEachPidFrom(long position, const std::function<void(int32_t, long)> &visit) const {
    if (!rootFd_.valid()) {
        return openError_;
    }
    const int fd = ::openat(rootFd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? errno
                  : walkNumericEntriesFrom(fd, position,
                                           [&](int32_t number, const char *, long next) { visit(number, next); });
}

UniqueFd ProcFs::openDir(const std::string &relative) const {
    if (!rootFd_.valid()) {
        errno = openError_;
        return UniqueFd();
    }
    return UniqueFd(::openat(rootFd_.get(), relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd ProcFs::openPidDir(int32_t pid) const {
    if (!rootFd_.valid()) {
        errno = openError_;
        return UniqueFd();
    }
    // The longest int32, "-2147483648", takes 11 characters, so to_chars cannot run out of room
    // and the byte held back takes the terminator.
    char name[16];
    const auto [end, ec] = std::to_chars(name, name + sizeof name - 1, pid);
    *end = '\0';
    (void)ec;
    return UniqueFd(::openat(rootFd_.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int ProcFs::readFile(const std::string &relative, std::string &out, size_t maxBytes) const {
    if (!rootFd_.valid()) {
        return openError_;
    }
    return readFileAt(rootFd_.get(), relative.c_str(), out, maxBytes);
}

int ProcFs::readLink(const std::string &relative, std::string &out) const {
    if (!rootFd_.valid()) {
        return openError_;
    }
    return readLinkAt(rootFd_.get(), relative.c_str(), out);
}

int ProcFs::readFileAt(int dirFd, const char *name, std::string &out, size_t maxBytes) {
    out.clear();
    // O_NONBLOCK: a FIFO planted in a fake tree must not hang the poll.
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        return errno;
    }
    // Plain read suffices, as the descriptor is new and stands at the start; it also works on a
    // FIFO, where pread would fail.
    return readWhole(fd.get(), out, maxBytes, false);
}

UniqueFd ProcFs::openFile(const std::string &relative) const {
    if (!rootFd_.valid()) {
        errno = openError_;
        return UniqueFd();
    }
    return UniqueFd(::openat(rootFd_.get(), relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

// pread takes its offset from the bytes read so far, so the descriptor's own position neither
// matters nor moves between calls.
int ProcFs::rereadFile(int fd, std::string &out, size_t maxBytes) {
    out.clear();
    return fd < 0 ? EBADF : readWhole(fd, out, maxBytes, true);
}

int ProcFs::readLinkAt(int dirFd, const char *name, std::string &out) {
    out.resize(256);
    for (;;) {
        ssize_t n = ::readlinkat(dirFd, name, out.data(), out.size());
        if (n < 0) {
            int err = errno;
            out.clear();
            return err;
        }
        // readlinkat cuts a long target without an error, so a full buffer may hold only part of
        // it and is tried again four times larger: 256, 1024, 4096, 16384, 65536. A target of 255
        // bytes fits at once, one of 256 needs a second call, and one that fills 65536 gives
        // ENAMETOOLONG.
        if (static_cast<size_t>(n) < out.size()) {
            out.resize(static_cast<size_t>(n));
            return 0;
        }
        if (out.size() >= 65536) {
            out.clear();
            return ENAMETOOLONG;
        }
        out.resize(out.size() * 4);
    }
}

}  // namespace quillmoor::native
