#include "UserNamespaceOwner.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::helper {
namespace {

// The kernel nests user namespaces 32 deep at most.
constexpr int kMaxDepth = 33;

bool sameNamespace(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

UserNamespacePlace UserNamespaceOwner::placeOf(int namespaceFd) {
    struct stat own {};
    struct stat current {};
    if (::stat("/proc/self/ns/user", &own) != 0 || ::fstat(namespaceFd, &current) != 0) return {};
    if (sameNamespace(current, own)) return {UserNamespacePlace::Kind::host, 0};
    int fd = ::fcntl(namespaceFd, F_DUPFD_CLOEXEC, 0);
    UserNamespacePlace place;
    for (int depth = 0; fd >= 0 && depth < kMaxDepth; ++depth) {
        // EPERM: the namespace does not lie below this program's.
        const int parent = ::ioctl(fd, NS_GET_PARENT);
        struct stat parentFacts {};
        if (parent < 0 || ::fstat(parent, &parentFacts) != 0) {
            if (parent >= 0) ::close(parent);
            break;
        }
        if (sameNamespace(parentFacts, own)) {
            // The owner as a uid of this program's namespace.
            uid_t owner = 0;
            if (::ioctl(fd, NS_GET_OWNER_UID, &owner) == 0) place = {UserNamespacePlace::Kind::owned, owner};
            ::close(parent);
            break;
        }
        ::close(fd);
        fd = parent;
    }
    if (fd >= 0) ::close(fd);
    return place;
}

}  // namespace quillmoor::helper
