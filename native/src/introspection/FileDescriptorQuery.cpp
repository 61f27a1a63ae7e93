/*
 * Joins the link texts of a process's descriptors with their kinds and socket endpoints into one
 * row per link. The list comes first because the later steps work from it; a refused list ends the
 * query at once, with total still 0.
 */
#include "introspection/FileDescriptorQuery.h"

#include "introspection/DescriptorList.h"
#include "text/Utf8.h"

namespace quillmoor::native {

FileDescriptorResult queryFileDescriptors(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                                          size_t maxRows, const DescriptorFactsOptions &options) {
    FileDescriptorResult result;
    DescriptorList list = listDescriptors(procFs, pid, maxRows);
    result.state = list.state;
    if (!list.state.isAvailable()) {
        return result;
    }
    result.total = list.total;
    // Forced on whatever the caller passed: kinds is empty otherwise, and the loop below reads
    // facts.kinds[i] for each link.
    DescriptorFactsOptions withKinds = options;
    withKinds.kinds = true;
    const DescriptorFacts facts = learnDescriptorFacts(procFs, list, withKinds);
    // Only this process's sockets are looked up, never the machine's whole tables.
    SocketTable table;
    // An error from describe is not passed on: a socket missing from the table keeps its row and
    // just reads "socket".
    if (!facts.sockets.empty()) {
        sockets.describe(facts.sockets, table);
    }
    result.files.reserve(list.links.size());
    for (size_t i = 0; i < list.links.size(); ++i) {
        const DescriptorLink &link = list.links[i];
        FileDescriptorInfo info;
        info.fd = link.fd;
        info.kind = facts.kinds[i];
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
