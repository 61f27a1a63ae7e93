#include "introspection/FileDescriptorQuery.h"

#include <sys/stat.h>

#include <string_view>

#include "introspection/DescriptorList.h"
#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The kind follows from the link text; a path is looked at through the descriptor itself, which also
// works when the file has been deleted or renamed.
const char *kindOf(int fdDir, const DescriptorLink &link) {
    if (startsWith(link.target, "socket:[")) {
        return "socket";
    }
    if (startsWith(link.target, "pipe:[")) {
        return "pipe";
    }
    if (startsWith(link.target, "anon_inode:")) {
        return "anon_inode";
    }
    if (!startsWith(link.target, "/")) {
        return "other";
    }
    struct stat st {};
    if (::fstatat(fdDir, std::to_string(link.fd).c_str(), &st, 0) != 0) {
        return "file";
    }
    if (S_ISDIR(st.st_mode)) {
        return "directory";
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return "device";
    }
    if (S_ISFIFO(st.st_mode)) {
        return "pipe";
    }
    return "file";
}

}  // namespace

FileDescriptorResult queryFileDescriptors(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                                          size_t maxRows) {
    FileDescriptorResult result;
    DescriptorList list = listDescriptors(procFs, pid, maxRows);
    result.state = list.state;
    if (!list.state.isAvailable()) {
        return result;
    }
    result.total = list.total;
    LazySocketTable table(sockets);
    result.files.reserve(list.links.size());
    for (const DescriptorLink &link : list.links) {
        FileDescriptorInfo info;
        info.fd = link.fd;
        info.kind = kindOf(list.fdDir.get(), link);
        if (auto inode = parseSocketInode(link.target)) {
            const NetworkEndpoint *endpoint = table.find(*inode);
            info.detail = endpoint != nullptr ? socketSummary(*endpoint) : "socket";
        } else {
            info.detail = repairUtf8(link.target);
        }
        result.files.push_back(std::move(info));
    }
    return result;
}

}  // namespace quillmoor::native
