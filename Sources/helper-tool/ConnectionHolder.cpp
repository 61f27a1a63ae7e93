/*
 * Searches a process's descriptor folder for a link that names the wanted socket inode. Each link
 * is read relative to the open folder and parsed by namesSocket. The walk ends at the first match,
 * the end of the folder or the descriptor limit.
 */
#include "ConnectionHolder.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillmoor::helper {
namespace {

// "socket:[INODE]", as the kernel writes a socket's descriptor link.
bool namesSocket(const char *link, std::size_t length, uint64_t inode) {
    constexpr char prefix[] = "socket:[";
    constexpr std::size_t prefixLength = sizeof prefix - 1;
    // "socket:[42]" has length 11 and passes, leaving 42 to parse; "socket:[]" has length 9 and
    // fails for want of a digit.
    if (length <= prefixLength + 1 || std::memcmp(link, prefix, prefixLength) != 0 || link[length - 1] != ']') return false;
    uint64_t value = 0;
    for (std::size_t i = prefixLength; i + 1 < length; ++i) {
        const char c = link[i];
        // Stops before value * 10 + 9 could wrap round to some other inode.
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value == inode;
}

}  // namespace

bool ConnectionHolder::holds(const std::string &procRoot, int32_t pid, uint64_t inode, std::size_t maxDescriptors) {
    if (pid <= 0 || inode == 0) return false;
    const int folder = ::open((procRoot + "/" + std::to_string(pid) + "/fd").c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) return false;
    // On success the stream owns folder, so closedir closes both.
    DIR *entries = ::fdopendir(folder);
    if (entries == nullptr) {
        ::close(folder);
        return false;
    }
    bool found = false;
    std::size_t seen = 0;
    char link[64];
    while (!found && seen < maxDescriptors) {
        const dirent *entry = ::readdir(entries);
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        ++seen;
        // readlinkat adds no terminating null, so the length must go along.
        const ssize_t length = ::readlinkat(folder, entry->d_name, link, sizeof link);
        found = length > 0 && namesSocket(link, static_cast<std::size_t>(length), inode);
    }
    ::closedir(entries);
    return found;
}

}  // namespace quillmoor::helper
