// The machine's sockets by inode, so that a process's "socket:[N]" descriptors can be described.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "introspection/NetworkEndpoint.h"
#include "platform/SockDiag.h"

namespace quillmoor::native {

class SocketTable {
public:
    void clear() { endpoints_.clear(); }
    void add(const InetSocket &socket);
    void add(const UnixSocket &socket);
    void add(uint64_t inode, NetworkEndpoint endpoint) { endpoints_[inode] = std::move(endpoint); }
    const NetworkEndpoint *find(uint64_t inode) const;
    size_t size() const noexcept { return endpoints_.size(); }

private:
    std::unordered_map<uint64_t, NetworkEndpoint> endpoints_;
};

// Where the socket tables come from: the kernel in production, a fixed table in tests.
class SocketTableSource {
public:
    virtual ~SocketTableSource() = default;
    // Fills `table` (replacing its contents); returns 0 or an errno.
    virtual int load(SocketTable &table) = 0;
};

// TCP and UDP over IPv4 and IPv6 plus Unix sockets, through sock_diag. A table that cannot be dumped
// (no IPv6, say) is left out; the load fails only when nothing could be dumped.
class KernelSocketTableSource final : public SocketTableSource {
public:
    int load(SocketTable &table) override;
};

// Dumps the tables on the first lookup only, so a process without sockets costs no dump. A failed dump
// leaves the table empty: every socket then goes undescribed.
class LazySocketTable {
public:
    explicit LazySocketTable(SocketTableSource &source) : source_(source) {}
    const NetworkEndpoint *find(uint64_t inode);

private:
    SocketTableSource &source_;
    SocketTable table_;
    bool loaded_ = false;
};

// The name the inspector shows for a kernel TCP state.
const char *tcpStateName(uint8_t kernelState) noexcept;

}  // namespace quillmoor::native
