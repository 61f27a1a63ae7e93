// The network endpoints query: the sockets of one process that the kernel's socket tables describe.
#pragma once

#include <cstdint>
#include <vector>

#include "introspection/CapabilityState.h"
#include "introspection/NetworkEndpoint.h"
#include "introspection/SocketTable.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct NetworkResult {
    std::vector<NetworkEndpoint> endpoints;  // in descriptor order; empty unless available
    CapabilityState state;
};

// Sockets the tables do not know (netlink, another network namespace) are left out.
NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid);

}  // namespace quillmoor::native
