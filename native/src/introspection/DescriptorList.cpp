#include "introspection/DescriptorList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>

#include "introspection/LiveProcessFolder.h"

namespace quillmoor::native {

namespace {

// Opens `folder`/fd and lists its numbers; 0 or the errno of the failing call.
int listNumbers(const ProcFs &procFs, const std::string &folder, DescriptorList &list, std::vector<int32_t> &numbers) {
    numbers.clear();
    list.folder = folder;
    list.fdDir = procFs.openDir(folder + "/fd");
    if (!list.fdDir.valid()) {
        return errno;
    }
    // The walk takes a duplicate of the folder just opened (still at its start), so listing needs nothing
    // beyond what opening it took: a folder that lists but does not let its links be read is refused below.
    const int walked = ::fcntl(list.fdDir.get(), F_DUPFD_CLOEXEC, 0);
    if (walked < 0) {
        return errno;
    }
    return ProcFs::forEachNumericEntryOfOwned(walked, [&](int32_t fd, const char *) { numbers.push_back(fd); });
}

}  // namespace

DescriptorList listDescriptors(const ProcFs &procFs, int32_t pid, size_t maxLinks) {
    DescriptorList list;
    if (pid <= 0) {
        list.state = CapabilityState::notFound();
        return list;
    }
    // Numbers first, then links of the lowest ones only: a link costs a path's worth of memory and a
    // call, a number four bytes.
    std::vector<int32_t> numbers;
    int err = listNumbers(procFs, std::to_string(pid), list, numbers);
    if (err == 0 && numbers.empty()) {
        // The main thread's folder shows nothing once that thread has exited, though the others hold on.
        if (std::string live = liveProcessFolder(procFs, pid); live != list.folder) {
            err = listNumbers(procFs, live, list, numbers);
        }
    }
    if (err != 0) {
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
