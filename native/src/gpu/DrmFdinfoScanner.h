// Accumulated GPU time per pid from the kernel's DRM client statistics: every /proc/PID/fd link into
// /dev/dri names a DRM client whose /proc/PID/fdinfo/FD lists its busy time per engine.
#pragma once

#include <string_view>
#include <utility>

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

class DrmFdinfoScanner final : public GpuTimeSource {
public:
    explicit DrmFdinfoScanner(ProcFs proc) : proc_(std::move(proc)) {}

    // Absent only when /proc itself cannot be read. Every process with a DRM client gets an entry
    // (0 when it used no GPU time); a client shared by several fds or processes counts once, for the
    // lowest pid that holds it.
    std::optional<GpuNanosByPid> scanGpuNanosByPid() override;

private:
    ProcFs proc_;
};

}  // namespace quillmoor::native
