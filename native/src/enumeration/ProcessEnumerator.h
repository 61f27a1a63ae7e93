// Lists every process of a /proc tree once per poll. What rarely changes (names, paths, command line,
// application path, translation flag) is read once per process identity and kept until the identity
// is gone; an exec (a new comm or exe) refreshes it. One instance serves the whole program in
// production, so its lock is held for a whole enumeration.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "error/Result.h"
#include "model/ProcessRecord.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

class ApplicationResolver;

struct EnumeratorSettings {
    uint64_t clockTicksPerSecond = 100;
    uint64_t pageSize = 4096;
    uint16_t hostElfMachine = 0;
    static EnumeratorSettings forThisSystem() noexcept;
};

class ProcessEnumerator {
public:
    explicit ProcessEnumerator(std::string procRoot, std::shared_ptr<ApplicationResolver> resolver = nullptr,
                               EnumeratorSettings settings = EnumeratorSettings::forThisSystem());
    ~ProcessEnumerator();
    ProcessEnumerator(const ProcessEnumerator &) = delete;
    ProcessEnumerator &operator=(const ProcessEnumerator &) = delete;

    // The records in ascending pid order, as /proc lists them. A process that exits while it is being
    // read is left out. Fails only when the root cannot be read or the lock is poisoned.
    Result<std::vector<ProcessRecord>> enumerate();

    // Identities whose metadata is cached, and how many full metadata reads were made (for tests).
    size_t cachedIdentityCount() const;
    uint64_t metadataReadCount() const;

private:
    struct Metadata;
    struct Buffers;

    bool readProcess(int32_t pid, uint64_t bootTimeSeconds, ProcessRecord &record);
    void refreshMetadata(int dirFd, int32_t pid, std::string_view comm, Metadata &meta);
    const std::string &userName(uint32_t uid);

    ProcFs fs_;
    std::shared_ptr<ApplicationResolver> resolver_;
    EnumeratorSettings settings_;

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    uint64_t generation_ = 0;
    uint64_t metadataReads_ = 0;
    std::unordered_map<ProcessIdentityKey, Metadata, ProcessIdentityKeyHash> byIdentity_;
    std::unordered_map<uint32_t, std::string> userNames_;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace quillmoor::native
