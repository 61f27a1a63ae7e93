#include "security/ExecutableFacts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "platform/ProcFs.h"
#include "security/ElfHeader.h"
#include "security/Md5.h"

namespace quillmoor::native {
namespace {

// Reads the whole file from its start into the checksum; false on a read error.
bool hashFile(int fd, Md5 &md5) {
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        md5.update(buffer.data(), static_cast<size_t>(n));
        offset += n;
    }
}

}  // namespace

ExecutableFactsCache &ExecutableFactsCache::shared() {
    static ExecutableFactsCache cache;
    return cache;
}

ExecutableFacts ExecutableFactsCache::compute(int fd, const std::string &path) const {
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
    if (::fgetxattr(fd, "security.ima", nullptr, 0) > 0) {
        facts.signingStatus = "signed";
    } else if (facts.owner && !facts.owner->recordedMd5.empty()) {
        Md5 md5;
        facts.signingStatus = !hashFile(fd, md5)                          ? "unknown"
                              : md5.hexDigest() == facts.owner->recordedMd5 ? "signed"
                                                                            : "unsigned";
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
    const Key key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
    std::promise<ExecutableFacts> promise;
    {
        std::unique_lock lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            recency_.splice(recency_.begin(), recency_, it->second.second);
            return it->second.first;
        }
        if (auto running = computing_.find(key); running != computing_.end()) {
            std::shared_future<ExecutableFacts> result = running->second;
            lock.unlock();
            return result.get();
        }
        computing_.emplace(key, promise.get_future().share());
    }
    // Computed without the lock, so other files' askers are not held up by this one's checksum.
    ExecutableFacts facts = compute(fd, path);
    {
        std::lock_guard lock(mutex_);
        ++computations_;
        computing_.erase(key);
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

size_t ExecutableFactsCache::computations() const {
    std::lock_guard lock(mutex_);
    return computations_;
}

}  // namespace quillmoor::native
