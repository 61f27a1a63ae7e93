#include "security/ExecutableFacts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/ProcFs.h"
#include "security/ElfHeader.h"
#include "security/Md5.h"

namespace quillmoor::native {
namespace {

// Reads the file from its start into the checksum, `size` bytes and not one more; false on a read
// error or when the file turns out to hold more or less than that.
bool hashFile(int fd, uint64_t size, Md5 &md5, std::atomic<uint64_t> &counted) {
    std::vector<char> buffer(64 * 1024);
    uint64_t offset = 0;
    for (;;) {
        // One byte past the size tells a file that grew since it was measured.
        const uint64_t want = std::min<uint64_t>(buffer.size(), size - offset + 1);
        ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        counted += static_cast<uint64_t>(n);
        if (n == 0) {
            return offset == size;
        }
        offset += static_cast<uint64_t>(n);
        if (offset > size) {
            return false;
        }
        md5.update(buffer.data(), static_cast<size_t>(n));
    }
}

// Whether `opened` is the file at `path` as this process's mount namespace shows it. A process in a
// namespace of its own may run anything under a packaged file's name.
bool isInstalledAt(const struct stat &opened, const std::string &path) {
    struct stat installed {};
    return ::stat(path.c_str(), &installed) == 0 && S_ISREG(installed.st_mode) && installed.st_dev == opened.st_dev &&
           installed.st_ino == opened.st_ino;
}

}  // namespace

ExecutableFactsCache &ExecutableFactsCache::shared() {
    static ExecutableFactsCache *const cache = new ExecutableFactsCache;
    return *cache;
}

std::string ExecutableFactsCache::checkAgainstPackage(int fd, const struct stat &opened, const PackageOwner &owner) {
    const auto size = static_cast<uint64_t>(opened.st_size);
    if (owner.installedSizeBytes && size > *owner.installedSizeBytes) {
        return "unsigned";  // larger than the whole package: not what it installed
    }
    if (size > maxCheckedBytes_) {
        return "unknown";
    }
    Md5 md5;
    if (!hashFile(fd, size, md5, checkedBytes_)) {
        return "unknown";
    }
    return md5.hexDigest() == owner.recordedMd5 ? "signed" : "unsigned";
}

ExecutableFacts ExecutableFactsCache::compute(int fd, const struct stat &opened, const std::string &path) {
    ExecutableFacts facts;
    char header[64] = {};
    ssize_t got;
    do {
        got = ::pread(fd, header, sizeof(header), 0);
    } while (got < 0 && errno == EINTR);
    const std::string_view headerBytes(header, got > 0 ? static_cast<size_t>(got) : 0);
    facts.architecture = elfArchitecture(headerBytes);
    facts.machine = elfMachineOf(headerBytes);

    facts.owner = database_.ownerOf(path);
    if (facts.owner && !isInstalledAt(opened, path)) {
        // The name is a package's, the file is not the one installed there: no package speaks for it.
        facts.owner.reset();
    }
    if (facts.owner && !facts.owner->recordedMd5.empty()) {
        facts.signingStatus = checkAgainstPackage(fd, opened, *facts.owner);
    } else {
        // Without a database nothing can be checked; with one, a file no package vouches for is unsigned.
        facts.signingStatus = database_.available() ? "unsigned" : "unknown";
    }
    return facts;
}

std::optional<ExecutableFacts> ExecutableFactsCache::factsFor(int fd, const std::string &path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const Key key{fileIdentityOf(fd, st), path};
    std::promise<ExecutableFacts> promise;
    bool keptMayAnswer = true;
    for (;;) {
        std::unique_lock lock(mutex_);
        if (auto it = entries_.find(key); keptMayAnswer && it != entries_.end()) {
            recency_.splice(recency_.begin(), recency_, it->second.second);
            ExecutableFacts kept = it->second.first;
            lock.unlock();
            // The file may have left the path since (an upgrade renamed another over it, or replaced its
            // folder): then no package speaks for it, and it is worked out afresh as any such file is.
            // Looked at without the lock, as the path may lead through a slow file system.
            if (!kept.owner || isInstalledAt(st, path)) {
                return kept;
            }
            keptMayAnswer = false;
            continue;
        }
        if (auto running = computing_.find(key); running != computing_.end()) {
            std::shared_future<ExecutableFacts> result = running->second;
            lock.unlock();
            return result.get();
        }
        computing_.emplace(key, promise.get_future().share());
        break;
    }
    // Computed without the lock, so other files' askers are not held up by this one's checksum.
    ExecutableFacts facts = compute(fd, st, path);
    {
        std::lock_guard lock(mutex_);
        ++computations_;
        computing_.erase(key);
        if (const auto kept = entries_.find(key); kept != entries_.end()) {
            recency_.erase(kept->second.second);
            entries_.erase(kept);
        }
        recency_.push_front(key);
        entries_.emplace(key, std::make_pair(facts, recency_.begin()));
        while (entries_.size() > kMaxEntries) {
            entries_.erase(recency_.back());
            recency_.pop_back();
        }
    }
    promise.set_value(facts);
    return facts;
}

std::optional<ExecutableFacts> ExecutableFactsCache::factsForPath(const std::string &path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    return factsFor(fd.get(), path);
}

size_t ExecutableFactsCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

uint64_t ExecutableFactsCache::checkedBytes() const { return checkedBytes_.load(); }

size_t ExecutableFactsCache::computations() const {
    std::lock_guard lock(mutex_);
    return computations_;
}

}  // namespace quillmoor::native
