// Accumulated GPU time per pid from the kernel's DRM client statistics: every /proc/PID/fd link into
// /dev/dri names a DRM client whose /proc/PID/fdinfo/FD lists its busy time per engine.
//
// Walking every descriptor of every process is the costly part, so it is done only where a new client
// can be: a process is walked on the first scan that sees it, and again, staggered by pid, every
// kRewalkScans scans if it has run since its last walk (a process that has not run cannot have opened
// anything). It ran when the poll saw it running, when its CPU time (all its threads') moved, or when
// its main thread's count of turns on a processor in schedstat moved (which catches a run too short
// to move the CPU time by a clock tick); the figures are taken before the walk, so a run after them
// shows at the next check. Where nothing moved and the turns do not stand for the whole process (they
// cannot be read, or it has several threads), it is walked every kUnknownRewalkScans scans. In between only the fdinfo of its known DRM descriptors is read, through
// descriptors kept open: such a file stays bound to its process and descriptor number, and reads
// nothing once that number is closed. Kernel threads hold no descriptors and are never walked.
//
// A client's first reading is its baseline: the time reported for it is what it used since this
// scanner found it, so a client found some scans after it was opened never shows the time it used
// before as one burst. What a closed client had used stays in its process's total.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/GpuTimeSource.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

// The figures of one DRM client as its fdinfo file gives them.
struct DrmClientUsage {
    std::string pdev;          // drm-pdev, the device's PCI address (may be empty)
    std::string clientId;      // drm-client-id, one per open DRM file, shared by its duplicates
    uint64_t engineNanos = 0;  // sum of the drm-engine-<name>: N ns lines, saturating
    bool isDrmClient = false;  // a drm-driver line was present

    static DrmClientUsage parse(std::string_view fdinfo);
};

// Whether `devDir` (normally /dev/dri) holds a DRM render or card node.
bool hasDrmDeviceNode(const std::string &devDir);

class DrmFdinfoScanner final : public GpuTimeSource {
public:
    static constexpr uint64_t kRewalkScans = 3;
    static constexpr uint64_t kUnknownRewalkScans = 60;

    explicit DrmFdinfoScanner(ProcFs proc, std::string devDir = "/dev/dri")
        : proc_(std::move(proc)), devDir_(std::move(devDir)) {}

    // A DRM node exists and /proc can be read.
    bool available() override;
    // Absent only when /proc itself cannot be read. Every process with a DRM client gets an entry: the
    // GPU time its clients used since they were found (0 when none); a client shared by several fds or
    // processes counts once, for the lowest pid that holds it. Thread-safe.
    std::optional<GpuNanosByPid> scanGpuNanosByPid(const std::vector<ProcessRecord> &records) override;

    // Descriptor walks made so far (for tests and benchmarks).
    uint64_t walkCount() const;

private:
    struct Client {
        int32_t fd = -1;
        UniqueFd fdinfo;  // opened on the first read
        std::optional<uint64_t> baseNanos;  // its engine time at the first read
        uint64_t countedNanos = 0;          // what it added to its process's total at the last scan
    };
    struct Known {
        ProcessIdentityKey identity;
        std::vector<Client> drmFds;  // descriptors that were DRM clients when last read
        uint64_t turnsAtWalk = 0;    // its main thread's turns on a processor before the last walk; 0: not known
        uint64_t cpuAtWalk = 0;      // its CPU time before the last walk
        uint64_t closedNanos = 0;    // what its closed clients had used: a total never goes down
    };

    // The main thread's turns on a processor, 0 when they cannot be read.
    uint64_t turnsOf(int32_t pid);
    // When a known process is to be walked again at this scan, its turns (as turnsOf), else nothing.
    std::optional<uint64_t> rewalkTurns(const ProcessRecord &record, const Known &known);
    void walk(int32_t pid, Known &known);

    ProcFs proc_;
    const std::string devDir_;
    mutable std::mutex mutex_;
    uint64_t scans_ = 0;
    uint64_t walks_ = 0;
    std::vector<Known> known_;  // in identity order
    std::string fdinfo_;
    std::string schedstat_;
};

}  // namespace quillmoor::native
