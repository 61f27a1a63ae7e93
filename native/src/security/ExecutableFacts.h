// Facts of an executable file that only change when the file does: its architecture, whether it is what
// its package installed, and that package. Checksumming is costly, so facts are kept per device, inode,
// size and modification time.
#pragma once

#include <cstdint>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

    explicit ExecutableFactsCache(DpkgDatabase database = DpkgDatabase()) : database_(std::move(database)) {}

    // Facts of the open file `fd`, known by `path` to the package database; nullopt when `fd` is no
    // regular file.
    std::optional<ExecutableFacts> factsFor(int fd, const std::string &path);
    // The same for a path, opened without blocking and read only.
    std::optional<ExecutableFacts> factsForPath(const std::string &path);
    size_t size() const;
    // How many times facts were computed rather than found (for tests of the cache). A key is computed
    // once: askers that come while it is being computed wait for that result.
    size_t computations() const;

    static ExecutableFactsCache &shared();

private:
    struct Key {
        uint64_t dev, ino, size;
        int64_t mtimeSec, mtimeNsec;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const noexcept {
            return std::hash<uint64_t>()(k.ino * 0x9E3779B97F4A7C15ull ^ k.dev ^ static_cast<uint64_t>(k.mtimeNsec));
        }
    };
    ExecutableFacts compute(int fd, const std::string &path) const;

    DpkgDatabase database_;
    mutable std::mutex mutex_;
    std::list<Key> recency_;  // most recent first
    std::unordered_map<Key, std::pair<ExecutableFacts, std::list<Key>::iterator>, KeyHash> entries_;
    std::unordered_map<Key, std::shared_future<ExecutableFacts>, KeyHash> computing_;
    size_t computations_ = 0;
};

}  // namespace quillmoor::native
