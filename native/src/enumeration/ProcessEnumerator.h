// Reads every process of a /proc tree once per poll; PidListing says which pids that is. No descriptor
// of a process stays open between polls: a read /proc file pins a kernel buffer for as long as it is
// open, and a system monitor must not hold memory the machine cannot see. The usual poll of a process
// opens and reads its stat alone, by path below the root's descriptor, without opening its folder.
// statm is read when stat shows a sign that the memory may have moved (CPU time, page faults, sizes)
// and otherwise every few polls; the owner (the folder's) every few polls. What rarely changes (names,
// paths) is read once per process identity and kept until the identity is gone; an exec refreshes it,
// noticed at once by a new comm and otherwise by the exe link, which is re-read on a slow staggered
// schedule. Files read by path in one poll must all describe the process stat was read from, though its
// pid can go to another process in between: the stat line names the identity, and a read through a
// descriptor opened before the others that still succeeds after them shows that the pid named that same
// process all along. Nothing here opens the executable file or reads outside /proc: the translation
// flag and the application path are asked of an ExecutableFactsSource and reach the records on a later
// poll. The command line is read only for a name the kernel cut short (its start, with the metadata);
// the inspector, which shows it, asks for it itself. One instance serves the whole program in
// production, so its lock is held for a whole enumeration.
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
    // Threads that first read the processes a poll meets for the first time, when it meets at least
    // `sharedFirstReadMinimum` of them (the first poll of all); 1 reads them on the polling thread like
    // the others.
    size_t firstReadThreads = 1;
    size_t sharedFirstReadMinimum = 256;
    static EnumeratorSettings forThisSystem() noexcept;
};

class ProcessEnumerator {
public:
    // Polls between two reads of an unchanged process's exe link, staggered by pid.
    static constexpr uint64_t kExeRecheckPolls = 32;
    // Polls between two checks of a process's folder owner (its effective uid), staggered by pid.
    static constexpr uint64_t kUidRecheckPolls = 16;
    // Polls between two reads of status whatever the folder owner says, staggered by pid.
    static constexpr uint64_t kStatusRecheckPolls = 64;
    // Polls between two reads of statm for a process whose stat shows no sign of a memory change.
    static constexpr uint64_t kMemoryRecheckPolls = 16;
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

private:
    struct Known;
    struct Buffers;
    struct FirstRead;

    // False when the process ended or cannot be read. `first`: what was read ahead of the poll.
    bool readProcess(int32_t pid, uint64_t bootTimeSeconds, const FirstRead *first, ProcessRecord &record);
    void refreshMetadata(const ProcessIdentityKey &identity, const ProcStat &stat, Known &known);
    void applyFinishedFacts();
    // Reads the files of processes met for the first time on several threads, into `b.first` beside
    // their pids; the poll then takes those reads in order.
    void readNewProcessesTogether();
    const std::string &userName(uint32_t uid);

    ProcFs fs_;
    PidListing listing_;
    EnumeratorSettings settings_;
    std::shared_ptr<ExecutableFactsSource> facts_;

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    uint64_t generation_ = 0;
    uint64_t metadataReads_ = 0;
    std::vector<int32_t> previousPids_;  // ascending, as the last poll read them
    // The identity each pid had at the last poll, with what is kept for it.
    std::unordered_map<int32_t, Known> byPid_;
    std::unordered_map<uint32_t, std::string> userNames_;
    std::unique_ptr<Buffers> buffers_;
};

}  // namespace quillmoor::native
