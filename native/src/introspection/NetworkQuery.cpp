#include "introspection/NetworkQuery.h"

#include "introspection/DescriptorList.h"

namespace quillmoor::native {

NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                           const DescriptorFactsOptions &options) {
    NetworkResult result;
    DescriptorList list = listDescriptors(procFs, pid);
    result.state = list.state;
    if (!list.state.isAvailable()) {
        return result;
    }
    DescriptorFactsOptions socketsOnly = options;
    socketsOnly.kinds = false;
    const DescriptorFacts facts = learnDescriptorFacts(procFs, list, socketsOnly);
    if (facts.sockets.empty()) {
        return result;
    }
    SocketTable table;
    sockets.describe(facts.sockets, table);
    for (const WantedSocket &socket : facts.sockets) {
        if (const NetworkEndpoint *endpoint = table.find(socket.inode)) {
            result.endpoints.push_back(*endpoint);
        }
    }
    return result;
}

}  // namespace quillmoor::native
