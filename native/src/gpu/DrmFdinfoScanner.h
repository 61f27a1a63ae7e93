// Accumulated GPU time per pid from the kernel's DRM client statistics: every /proc/PID/fd link into
// /dev/dri names a DRM client whose /proc/PID/fdinfo/FD lists its busy time per engine.
//
// Walking every descriptor of every process is the costly part, so it is done only where a new client
// can be: a process is walked on the first scan that sees it, and again, staggered by pid, every
// kRewalkScans scans if it has been on a processor since its last walk (a process that has not run
// cannot have opened anything), or every kUnknownRewalkScans scans when that is not known. Whether it
// ran is told by its count of turns on a processor in schedstat, read when a re-walk may be due; the
// count is the main thread's, so it stands for a process of one thread that the poll did not see
// running (one running then can go on in the same turn past the walk). In between
// only the fdinfo of its known DRM descriptors is read, through descriptors kept open: such a file
// stays bound to its process and descriptor number, and reads nothing once that number is closed.
// Kernel threads hold no descriptors and are never walked.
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
    static constexpr uint64_t kRewalkScans = 10;
    static constexpr uint64_t kUnknownRewalkScans = 60;

    explicit DrmFdinfoScanner(ProcFs proc, std::string devDir = "/dev/dri")
        : proc_(std::move(proc)), devDir_(std::move(devDir)) {}

    // A DRM node exists and /proc can be read.
    bool available() override;
    // Absent only when /proc itself cannot be read. Every process with a DRM client gets an entry
    // (0 when it used no GPU time); a client shared by several fds or processes counts once, for the
    // lowest pid that holds it. Thread-safe.
    std::optional<GpuNanosByPid> scanGpuNanosByPid(const std::vector<ProcessRecord> &records) override;

    // Descriptor walks made so far (for tests and benchmarks).
    uint64_t walkCount() const;

private:
    struct Client {
        int32_t fd = -1;
        UniqueFd fdinfo;  // opened on the first read
    };
    struct Known {
        ProcessIdentityKey identity;
        std::vector<Client> drmFds;  // descriptors that were DRM clients when last read
        uint64_t turnsAtWalk = 0;    // its turns on a processor read before the last walk; 0: not known
    };

    // The turns of a record's process where they stand for it, else 0.
    uint64_t turnsOf(const ProcessRecord &record);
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
