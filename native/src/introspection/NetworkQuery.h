// The network endpoints query: the sockets of one process that the kernel's socket tables describe.
#pragma once

#include <cstdint>
#include <vector>

#include "introspection/CapabilityState.h"
#include "introspection/DescriptorFacts.h"
#include "introspection/NetworkEndpoint.h"
#include "introspection/SocketTable.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {

struct NetworkResult {
    std::vector<NetworkEndpoint> endpoints;  // in descriptor order; empty unless available
    CapabilityState state;
};

// Sockets the tables do not know (netlink, another network namespace) are left out. Only this process's
// sockets are looked up in the tables (see KernelSocketTableSource).
NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                           const DescriptorFactsOptions &options = {});

}  // namespace quillmoor::native
