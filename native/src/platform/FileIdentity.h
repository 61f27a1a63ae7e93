// What tells one file from another for a cache that must answer only for the very file it saw. A device
// and inode number are given up when a file is removed, for the next file to take; size and modification
// time are whatever the file's owner sets. The change time only the kernel sets, and where the file system
// keeps one, the inode's generation is drawn afresh each time its number is taken again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>

#include "platform/MountTypes.h"

namespace quillmoor::native {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t generation = 0;  // 0 where none is known
    uint64_t size = 0;
    int64_t mtimeSec = 0, mtimeNsec = 0;
    int64_t ctimeSec = 0, ctimeNsec = 0;

    bool operator==(const FileIdentity &) const = default;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity &id) const noexcept;
};

// Whether a file system of this type answers for an inode's generation in the kernel, asking no server.
bool keepsGenerationInKernel(std::string_view fsType);

// The identity of the open file `fd`, whose fstat gave `facts`. Its generation is asked only where the
// type of the file system on its device (from `mounts`, which asks the file system nothing) is one that
// keeps it in the kernel: FUSE passes the question on to its server, which may be the file's owner and
// may never answer.
FileIdentity fileIdentityOf(int fd, const struct stat &facts, MountTypes &mounts = MountTypes::shared());

}  // namespace quillmoor::native
