#include "introspection/DescriptorList.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace quillmoor::native {

DescriptorList listDescriptors(const ProcFs &procFs, int32_t pid) {
    DescriptorList list;
    if (pid <= 0) {
        list.state = CapabilityState::notFound();
        return list;
    }
    list.fdDir = procFs.openDir(std::to_string(pid) + "/fd");
    if (!list.fdDir.valid()) {
        list.state = mapProcErrno(errno, pid);
        return list;
    }
    std::vector<int32_t> fds;
    if (int err = ProcFs::listNumericEntriesAt(list.fdDir.get(), fds); err != 0) {
        list.state = mapProcErrno(err, pid);
        return list;
    }
    std::sort(fds.begin(), fds.end());
    list.links.reserve(fds.size());
    std::string target;
    for (int32_t fd : fds) {
        const std::string name = std::to_string(fd);
        if (ProcFs::readLinkAt(list.fdDir.get(), name.c_str(), target) != 0) {
            continue;
        }
        list.links.push_back({fd, target});
    }
    return list;
}

}  // namespace quillmoor::native
