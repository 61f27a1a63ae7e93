// Signing identities of executables for menu validation, kept by (device, inode, mtime) so an edited
// or replaced file is read again. A miss answers "not known yet" at once and reads the identity on a
// worker: the package database is never read on the GUI thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

namespace quillmoor::core {

class SigningIdentityCache {
public:
    using Reader = std::function<std::optional<QString>(const QString &executablePath)>;
    using Scheduler = std::function<void(std::function<void()>)>;

    SigningIdentityCache(Reader reader, Scheduler scheduler, std::size_t capacity = 512);

    // The cached identity; nothing when there is none, the file is missing, or it is being read.
    std::optional<QString> signingIdentity(const QString &executablePath);
    // Whether the identity of the file as it is now is being read (asked for, not answered yet).
    bool isPending(const QString &executablePath);

    // Over the package database, read on the global worker pool.
    static SigningIdentityCache &shared();

private:
    using Key = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;  // device, inode, mtime s, mtime ns
    static std::optional<Key> keyOf(const QString &path);

    Reader reader_;
    Scheduler scheduler_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::map<Key, std::optional<QString>> known_;
    std::set<Key> pending_;
};

}  // namespace quillmoor::core
