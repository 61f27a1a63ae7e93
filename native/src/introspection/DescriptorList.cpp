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
    const int err = ProcFs::forEachLinkAt(list.fdDir.get(), [&](int32_t fd, const char *, std::string_view target) {
        list.links.push_back({fd, std::string(target)});
    });
    if (err != 0) {
        list.state = mapProcErrno(err, pid);
        list.links.clear();
        return list;
    }
    std::sort(list.links.begin(), list.links.end(), [](const auto &a, const auto &b) { return a.fd < b.fd; });
    return list;
}

}  // namespace quillmoor::native
