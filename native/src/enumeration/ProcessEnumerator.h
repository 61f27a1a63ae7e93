// Reads every process of a /proc tree once per poll; PidListing says which pids that is. Each
// process's stat, statm and schedstat stay open between polls (within a descriptor budget) and are
// re-read in place: a kept descriptor stays bound to its process, so a read that fails means the
// process ended, never that its pid went to another one. Its folder, needed only for rare checks, is
// opened for them and proven to be the same process's through a kept file read after the open.
// schedstat is the cheapest file that shows whether a process ran: its run time and the count of its
// turns on a processor. A single-threaded process that has not run since its last stat read (and was
// not running then) cannot have changed what stat shows but for what others change in it: its parent
// when that ends (its children are then read at once) and its nice value (read every few polls).
// statm is re-read when stat shows a sign that the memory may have moved (CPU time, page faults,
// sizes) and otherwise every few polls; the owner is checked through the folder every few polls.
// What rarely changes (names, paths) is read once per process identity and kept until
// the identity is gone; an exec refreshes it, noticed at once by a new comm and otherwise by the exe
// link, which is re-read on a slow staggered schedule. Nothing here opens the executable file or
// reads outside /proc: the translation flag and the application path are asked of an
// ExecutableFactsSource and reach the records on a later poll. The command line is not read at all:
// the inspector, which shows it, asks for it itself. One instance serves the whole program
// in production, so its lock is held for a whole enumeration.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "enumeration/ExecutableFileFacts.h"
#include "enumeration/PidListing.h"
#include "error/Result.h"
#include "model/ProcessRecord.h"
#include "platform/ProcFs.h"
#include "platform/ProcStat.h"

namespace quillmoor::native {

class ApplicationResolver;

struct EnumeratorSettings {
    uint64_t clockTicksPerSecond = 100;
    uint64_t pageSize = 4096;
    uint16_t hostElfMachine = 0;
    // Processes whose descriptors may stay open between polls (kDescriptorsPerProcess each); the
    // others are opened, read and closed on every poll.
    size_t descriptorBudget = 1024;
    // Threads that open and first read the processes a poll meets for the first time, when it meets
    // at least `sharedFirstReadMinimum` of them (the first poll of all); 1 reads them on the polling
    // thread like the others.
    size_t firstReadThreads = 1;
    size_t sharedFirstReadMinimum = 256;
    // The budget follows the soft descriptor limit in force when this is called.
    static EnumeratorSettings forThisSystem() noexcept;
};

class ProcessEnumerator {
public:
    static constexpr size_t kDescriptorsPerProcess = 3;
    // Polls between two reads of an unchanged process's exe link, staggered by pid.
    static constexpr uint64_t kExeRecheckPolls = 16;
    // Polls between two checks of a process's folder owner (its effective uid), staggered by pid.
    static constexpr uint64_t kUidRecheckPolls = 8;
    // Polls between two reads of status whatever the folder owner says, staggered by pid.
    static constexpr uint64_t kStatusRecheckPolls = 64;
    // Polls between two reads of statm for a process whose stat shows no sign of a memory change.
    static constexpr uint64_t kMemoryRecheckPolls = 8;
    // Polls between two reads of stat for a process that has not run since the last one.
    static constexpr uint64_t kStatRecheckPolls = 16;
    static constexpr size_t kMaxFirstReadThreads = 4;

    // Without `facts`, the facts are worked out on a worker of this enumerator's own.
    explicit ProcessEnumerator(std::string procRoot, std::shared_ptr<ApplicationResolver> resolver = nullptr,
                               EnumeratorSettings settings = EnumeratorSettings::forThisSystem(),
                               std::shared_ptr<ExecutableFactsSource> facts = nullptr);
    ~ProcessEnumerator();
    ProcessEnumerator(const ProcessEnumerator &) = delete;
    ProcessEnumerator &operator=(const ProcessEnumerator &) = delete;

    // The records in ascending pid order, as /proc lists them. A process that exits while it is being
    // read is left out. Fails only when the root cannot be read or the lock is poisoned.
    // `storage`: a vector of an earlier poll whose memory the records may take over.
    Result<std::vector<ProcessRecord>> enumerate(std::vector<ProcessRecord> storage = {});

    // Identities whose metadata is cached, and how many full metadata reads were made (for tests).
    size_t cachedIdentityCount() const;
    uint64_t metadataReadCount() const;
    // Waits until every executable fact asked for is worked out, at most `timeoutNs`; the next
    // enumeration shows them (for tests).
    bool waitForExecutableFacts(uint64_t timeoutNs = 5'000'000'000u);
    // Processes whose descriptors are kept open (for tests and benchmarks).
    size_t keptProcessCount() const;
    // Processes of the last poll whose stat was not read because they had not run (for tests).
    size_t quietProcessCount() const;

private:
    struct Metadata;
    struct Buffers;
    struct KeptFiles;
    struct FirstRead;

    struct ReadOutcome {
        bool read = false;   // false: the process ended or cannot be read
        bool quiet = false;  // stat not read: the process has not run since it last was
        bool fresh = false;  // an identity this poll sees first
    };
    ReadOutcome readProcess(int32_t pid, uint64_t bootTimeSeconds, bool mayBeQuiet, ProcessRecord &record);
    void refreshMetadata(const ProcessIdentityKey &identity, const ProcStat &stat, Metadata &meta);
    void applyFinishedFacts();
    // Opens and reads the files of processes met for the first time on several threads, as kept
    // files that the poll's reads then take in order.
    void readNewProcessesTogether(const std::vector<int32_t> &pids);
    const std::string &userName(uint32_t uid);

    ProcFs fs_;
    PidListing listing_;
    EnumeratorSettings settings_;
    std::shared_ptr<ExecutableFactsSource> facts_;

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    uint64_t generation_ = 0;
    uint64_t metadataReads_ = 0;
    size_t quietProcesses_ = 0;
    std::vector<int32_t> previousPids_;  // ascending, as the last poll read them
    std::unordered_map<ProcessIdentityKey, Metadata, ProcessIdentityKeyHash> byIdentity_;
    std::unordered_map<int32_t, KeptFiles> keptFiles_;
    std::unordered_map<uint32_t, std::string> userNames_;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace quillmoor::native
