#include "introspection/DescriptorList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>

namespace quillmoor::native {

DescriptorList listDescriptors(const ProcFs &procFs, int32_t pid, size_t maxLinks) {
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
    // The walk takes a duplicate of the folder just opened (still at its start), so listing needs nothing
    // beyond what opening it took: a folder that lists but does not let its links be read is refused below.
    const int walked = ::fcntl(list.fdDir.get(), F_DUPFD_CLOEXEC, 0);
    if (walked < 0) {
        list.state = mapProcErrno(errno, pid);
        return list;
    }
    // Numbers first, then links of the lowest ones only: a link costs a path's worth of memory and a
    // call, a number four bytes.
    std::vector<int32_t> numbers;
    if (const int err = ProcFs::forEachNumericEntryOfOwned(walked, [&](int32_t fd, const char *) { numbers.push_back(fd); });
        err != 0) {
        list.state = mapProcErrno(err, pid);
        return list;
    }
    std::sort(numbers.begin(), numbers.end());
    // A link that is gone was closed meanwhile and is left out; a link the kernel refuses to show means
    // the list would be incomplete, so the whole answer is refused (the helper may read it).
    std::string target;
    size_t gone = 0;
    list.links.reserve(std::min(numbers.size(), maxLinks));
    for (const int32_t fd : numbers) {
        if (list.links.size() >= maxLinks) {
            break;
        }
        const int linkError = ProcFs::readLinkAt(list.fdDir.get(), std::to_string(fd).c_str(), target);
        if (linkError == 0) {
            list.links.push_back({fd, target});
        } else if (linkError == EACCES || linkError == EPERM) {
            list.state = mapProcErrno(linkError, pid);
            list.links.clear();
            return list;
        } else {
            ++gone;
        }
    }
    list.total = numbers.size() - gone;
    return list;
}

}  // namespace quillmoor::native
