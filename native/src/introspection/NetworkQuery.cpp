#include "introspection/NetworkQuery.h"

#include "introspection/DescriptorList.h"

namespace quillmoor::native {

NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid) {
    NetworkResult result;
    DescriptorList list = listDescriptors(procFs, pid);
    result.state = list.state;
    if (!list.state.isAvailable()) {
        return result;
    }
    LazySocketTable table(sockets);
    for (const DescriptorLink &link : list.links) {
        if (auto inode = parseSocketInode(link.target)) {
            if (const NetworkEndpoint *endpoint = table.find(*inode)) {
                result.endpoints.push_back(*endpoint);
            }
        }
    }
    return result;
}

}  // namespace quillmoor::native
