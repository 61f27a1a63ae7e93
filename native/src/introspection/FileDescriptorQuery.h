// The open files query: every descriptor of one process with its kind and a path or socket summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "introspection/CapabilityState.h"
#include "introspection/DescriptorFacts.h"
#include "introspection/SocketTable.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct FileDescriptorInfo {
    std::string kind;    // file, directory, device, socket, pipe, anon_inode or other
    std::string detail;  // path, socket summary or the kernel's own description
    int32_t fd = 0;

    bool operator==(const FileDescriptorInfo &) const = default;
};

struct FileDescriptorResult {
    std::vector<FileDescriptorInfo> files;  // empty unless available
    size_t total = 0;                       // descriptors the process has, those left out by the cap included
    CapabilityState state;
};

// The `maxRows` lowest descriptors; the rest are counted in `total` only. The kinds of files are learnt as
// `options` says (see learnDescriptorFacts): a file whose device does not answer is listed as a file.
FileDescriptorResult queryFileDescriptors(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                                          size_t maxRows = std::numeric_limits<size_t>::max(),
                                          const DescriptorFactsOptions &options = {});

}  // namespace quillmoor::native
