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

// The state of a query whose socket tables could not be read, by the dump's errno: restricted when
// refused (a security policy, say), which the helper may be allowed; an error otherwise.
CapabilityState socketTablesRefused(int error);

struct NetworkResult {
    std::vector<NetworkEndpoint> endpoints;  // in descriptor order; empty unless available
    CapabilityState state;
};

// Sockets the tables do not know (netlink, another network namespace) are left out. Only this process's
// sockets are looked up in the tables (see KernelSocketTableSource). When a table that may list one of
// them cannot be read, the answer is refused (socketTablesRefused), never given without those sockets.
NetworkResult queryNetwork(const ProcFs &procFs, SocketTableSource &sockets, int32_t pid,
                           const DescriptorFactsOptions &options = {});

}  // namespace quillmoor::native
