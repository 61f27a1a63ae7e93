// How many descriptors this process holds, for tests and benchmarks that check none is left open.
#pragma once

#include <cstddef>
#include <dirent.h>

namespace quillmoor::testing {

// The entries of /proc/self/fd, leaving out the one this count opens to list them.
inline size_t openDescriptorCount() {
    DIR *dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return count > 0 ? count - 1 : 0;
}

}  // namespace quillmoor::testing
