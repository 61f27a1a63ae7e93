#include "introspection/DescriptorList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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
    // A link that is gone was closed meanwhile and is left out; a link the kernel refuses to show means
    // the list would be incomplete, so the whole answer is refused (the helper may read it).
    int refused = 0;
    std::string target;
    // The walk takes a duplicate of the folder just opened (still at its start), so listing needs nothing
    // beyond what opening it took: a folder that lists but does not let its links be read is refused below.
    const int walked = ::fcntl(list.fdDir.get(), F_DUPFD_CLOEXEC, 0);
    if (walked < 0) {
        list.state = mapProcErrno(errno, pid);
        return list;
    }
    const int err = ProcFs::forEachNumericEntryOfOwned(walked, [&](int32_t fd, const char *name) {
        if (refused != 0) {
            return;
        }
        const int linkError = ProcFs::readLinkAt(list.fdDir.get(), name, target);
        if (linkError == 0) {
            list.links.push_back({fd, target});
        } else if (linkError == EACCES || linkError == EPERM) {
            refused = linkError;
        }
    });
    if (err != 0 || refused != 0) {
        list.state = mapProcErrno(err != 0 ? err : refused, pid);
        list.links.clear();
        return list;
    }
    std::sort(list.links.begin(), list.links.end(), [](const auto &a, const auto &b) { return a.fd < b.fd; });
    return list;
}

}  // namespace quillmoor::native
