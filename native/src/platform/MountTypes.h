// Which kind of file system holds a device, as this program's own mount table tells. The kernel writes
// that table itself, so nothing is asked of the file system: fstatfs on a FUSE mount is passed on to its
// server, which may be a user's and may never answer. A file is looked up by its device, not by the mount
// it was opened through: a file reached through /proc/PID/exe hangs on the mount of that process's
// namespace, which this program's table (of a namespace of its own, as the helper runs in) does not
// list, while each device names one file system for as long as it is mounted anywhere.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

struct MountInfoEntry {
    uint32_t major = 0, minor = 0;
    std::string fsType;  // "ext4", "fuse.sshfs", …

    bool operator==(const MountInfoEntry &) const = default;
};

// The mounts of a mountinfo text ("ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAG…] - TYPE SOURCE OPTIONS"
// a line). A line that does not parse, or that is cut short (no newline), is left out.
std::vector<MountInfoEntry> parseMountInfo(std::string_view text);

class MountTypes {
public:
    // The most of the table that is read; a mount listed past it counts as unknown.
    static constexpr size_t kMaxTableBytes = 1u << 20;

    explicit MountTypes(std::string procRoot = "/proc");

    // The type of the file system on device major:minor; empty when this program's table lists none there
    // (one mounted only in another namespace, say).
    std::string typeOf(uint32_t major, uint32_t minor);

    // The program's table. Never destroyed: the file worker's threads, which exit does not wait for, look
    // types up here.
    static MountTypes &shared();

private:
    bool changedSinceRead() const;

    const std::string procRoot_;
    std::mutex mutex_;
    UniqueFd table_;  // kept open: the kernel marks it when a mount comes or goes
    std::unordered_map<uint64_t, std::string> typeByDevice_;
};

}  // namespace quillmoor::native
