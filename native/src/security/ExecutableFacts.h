// Facts of an executable file that only change when the file does: its architecture, whether it is what
// its package installed, and that package. No attribute of a file makes it signed: a user may set any on a
// file system mounted in a namespace of their own or served by FUSE, and an IMA signature could be checked
// only against keys the kernel alone may use. Checksumming is costly, so facts are kept per file (its
// FileIdentity, which holds what no user can set) and per the path they were asked for (the path
// decides which package speaks for the file). Only a file that is the very one installed at its package's
// path, as this process's own mount namespace shows that path, is checksummed, and no more of it than its
// package can hold and a fixed cap allow: the path a process's link names is that process's view, which a
// user can fill with a file of their own in a mount namespace of their own. A package speaks for a file
// only while it is installed there, so that is looked at again whenever kept facts credit one.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

#include "platform/FileIdentity.h"
#include "security/DpkgDatabase.h"

namespace quillmoor::native {

struct ExecutableFacts {
    std::string architecture;   // "x86_64", "arm64", "i386", "arm" or "unknown"
    std::optional<uint16_t> machine;  // ELF e_machine; absent when the file is no ELF
    std::string signingStatus;  // "signed", "unsigned" or "unknown"
    std::optional<PackageOwner> owner;

    bool operator==(const ExecutableFacts &) const = default;
};

class ExecutableFactsCache {
public:
    static constexpr size_t kMaxEntries = 256;
    // The most one look checksums; a packaged file larger than this is answered "unknown". Far above
    // any program Debian ships, far below what would hold a lane for long.
    static constexpr uint64_t kMaxCheckedBytes = 512ull << 20;

    explicit ExecutableFactsCache(DpkgDatabase database = DpkgDatabase(), uint64_t maxCheckedBytes = kMaxCheckedBytes)
        : database_(std::move(database)), maxCheckedBytes_(maxCheckedBytes) {}

    // Facts of the open file `fd`, known by `path` to the package database; nullopt when `fd` is no
    // regular file.
    std::optional<ExecutableFacts> factsFor(int fd, const std::string &path);
    // The same for a path, opened without blocking and read only.
    std::optional<ExecutableFacts> factsForPath(const std::string &path);
    // Whether the package database can be read: without it no file's origin can be told.
    bool databaseAvailable() const { return database_.available(); }
    size_t size() const;
    // How many times facts were computed rather than found (for tests of the cache). A key is computed
    // once: askers that come while it is being computed wait for that result.
    size_t computations() const;
    // Bytes read to checksum files, in all (for tests of the bound).
    uint64_t checkedBytes() const;

    // The program's cache. Never destroyed: a look left running on the file worker, which exit does not
    // wait for, still fills it.
    static ExecutableFactsCache &shared();

private:
    struct Key {
        FileIdentity file;
        std::string path;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept {
            return FileIdentityHash()(k.file) ^ std::hash<std::string>()(k.path);
        }
    };
    ExecutableFacts compute(int fd, const struct stat &opened, const std::string &path);
    std::string checkAgainstPackage(int fd, const struct stat &opened, const PackageOwner &owner);

    DpkgDatabase database_;
    const uint64_t maxCheckedBytes_;
    std::atomic<uint64_t> checkedBytes_{0};
    mutable std::mutex mutex_;
    std::list<Key> recency_;  // most recent first
    std::unordered_map<Key, std::pair<ExecutableFacts, std::list<Key>::iterator>, KeyHash> entries_;
    std::unordered_map<Key, std::shared_future<ExecutableFacts>, KeyHash> computing_;
    size_t computations_ = 0;
};

}  // namespace quillmoor::native
