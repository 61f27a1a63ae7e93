/*
 * Lists a process's descriptors, learns which are sockets, and has the socket tables describe just
 * those. Each step can end the query early, and the state in the result tells a refusal from a
 * process that has no sockets.
 */
#include "introspection/NetworkQuery.h"

#include <cerrno>

#include "introspection/DescriptorList.h"

namespace quillmoor::native {

CapabilityState socketTablesRefused(int error) {
    if (error == EACCES || error == EPERM) {
        return CapabilityState::restricted("permission denied (sock_diag)");
    }
    return CapabilityState::error("sock_diag failed", static_cast<uint32_t>(error));
}

NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                           const DescriptorFactsOptions &options) {
    NetworkResult result;
    // No cap on the links here: a socket past a cap would be missing from the endpoints unnoticed.
    DescriptorList list = listDescriptors(procFs, pid);
    result.state = list.state;
    if (!list.state.isAvailable()) {
        return result;
    }
    DescriptorFactsOptions socketsOnly = options;
    socketsOnly.kinds = false;
    const DescriptorFacts facts = learnDescriptorFacts(procFs, list, socketsOnly);
    // A process without sockets is still available, with no endpoints, and costs no table read.
    if (facts.sockets.empty()) {
        return result;
    }
    SocketTable table;
    // Sockets the tables could not be asked about would be missing from the answer without a trace.
    if (const int err = sockets.describe(facts.sockets, table); err != 0) {
        result.state = socketTablesRefused(err);
        return result;
    }
    // Walking the wanted sockets, not the table, keeps descriptor order; an inode named twice
    // gives two endpoints.
    for (const WantedSocket &socket : facts.sockets) {
        if (const NetworkEndpoint *endpoint = table.find(socket.inode)) {
            result.endpoints.push_back(*endpoint);
        }
    }
    return result;
}

}  // namespace quillmoor::native
