// The temporary file, its lock, and the rename into place.
#include "Support/AtomicFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillmoor::core {

namespace {

constexpr std::size_t kRandomLength = 6;
constexpr int kNameAttempts = 32;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool isTemporaryName(std::string_view name) {
    const std::string_view marker = AtomicFileWrite::temporaryMarker;
    if (name.size() < 1 + marker.size() + kRandomLength || name.front() != '.') return false;
    return name.substr(name.size() - kRandomLength - marker.size(), marker.size()) == marker;
}

std::string temporaryName(const std::string &base) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "." + base + AtomicFileWrite::temporaryMarker;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += kAlphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kAlphabet - 1))];
    return name;
}

bool writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Names the unnamed file `fd` in the folder; false with errno set when the name cannot be made.
bool linkUnnamed(int fd, int dirFd, const std::string &base, std::string &name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryName(base);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// A named temporary, created and locked; -1 with errno set on failure.
int createNamed(int dirFd, const std::string &base, std::string &name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = temporaryName(base);
        Fd fd(::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (::flock(fd.get(), LOCK_EX) != 0) return -1;
        // A cleaner that found the file before it was locked has removed it: start again under a new name.
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return -1;
        if (info.st_nlink == 0) continue;
        return fd.release();
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int AtomicFileWrite::removeStaleTemporaries(const QString &folder) {
    Fd dirFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return 0;
    const int listFd = ::dup(dirFd.get());
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return 0;
    }
    int removed = 0;
    const uid_t self = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        Fd fd(::openat(dirFd.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) continue;
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != self) continue;
        // A live writer holds the lock on its temporary until the rename; the kernel drops it when the writer dies.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        // The name must still be the file that was locked.
        struct stat named {};
        if (::fstatat(dirFd.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino ||
            named.st_dev != info.st_dev) {
            continue;
        }
        if (::unlinkat(dirFd.get(), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::optional<int> AtomicFileWrite::write(const QString &path, const QByteArray &bytes) {
    QFileInfo target(path);
    if (target.isSymLink() && target.exists()) target = QFileInfo(target.canonicalFilePath());
    const QString folder = target.absolutePath();
    const std::string base = QFile::encodeName(target.fileName()).toStdString();
    const std::string destination = QFile::encodeName(target.absoluteFilePath()).toStdString();

    Fd dirFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0) return errno;
    removeStaleTemporaries(folder);

    // The unnamed file is locked before it gets a name, so no cleaner ever takes it for a dead writer's.
    std::string name;
    bool named = false;
    Fd fd(::openat(dirFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX) != 0) fd.reset();
    if (fd.get() < 0) {
        fd.reset(createNamed(dirFd.get(), base, name));
        if (fd.get() < 0) return errno;
        named = true;
    }
    const auto fail = [&](int error) -> std::optional<int> {
        if (named) ::unlinkat(dirFd.get(), name.c_str(), 0);
        return error;
    };

    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return fail(errno);
    }
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail(errno);
    if (!named) {
        if (!linkUnnamed(fd.get(), dirFd.get(), base, name)) return fail(errno);
        named = true;
    }
    if (::renameat(dirFd.get(), name.c_str(), AT_FDCWD, destination.c_str()) != 0) return fail(errno);
    ::fsync(dirFd.get());  // the rename itself reaches the disk too
    return std::nullopt;
}

}  // namespace quillmoor::core
