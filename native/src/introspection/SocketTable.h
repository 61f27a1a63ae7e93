// The machine's sockets by inode, so that a process's "socket:[N]" descriptors can be described.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Which of the kernel's socket tables lists a socket: the one its protocol's name says (a socket
// descriptor's "system.sockprotoname"), none for a protocol that no table describes (netlink, raw,
// packet…), or unknown when the name could not be read, and then any of them may.
enum class SocketTableKind : uint8_t { unknown, tcp4, tcp6, udp4, udp6, unixDomain, none };
SocketTableKind socketTableKindOf(std::string_view protocolName) noexcept;

struct WantedSocket {
    uint64_t inode = 0;
    SocketTableKind table = SocketTableKind::unknown;

    bool operator==(const WantedSocket &) const = default;
};

// Where sockets are described: the kernel's tables in production, a fixed table in tests.
class SocketTableSource {
public:
    virtual ~SocketTableSource() = default;
    // Fills `found` (replacing its contents) with those of the `wanted` sockets that the tables list.
    // Returns 0, or the errno of a table that may list a wanted socket and could not be read (refused,
    // or cut short): then `found` holds what the other tables gave, and may lack wanted sockets.
    virtual int describe(const std::vector<WantedSocket> &wanted, SocketTable &found) = 0;
};

// How the kernel's tables are read: the sock_diag dumps, or a stand-in that refuses or answers as a test likes.
struct SocketTableDumps {
    std::function<int(int protocol, int family, const std::function<bool(const InetSocket &)> &visit)> inet =
        [](int protocol, int family, const std::function<bool(const InetSocket &)> &visit) {
            return forEachInetSocket(protocol, family, false, visit);
        };
    std::function<int(const std::function<bool(const UnixSocket &)> &visit)> unixDomain = forEachUnixSocket;
};

// TCP and UDP over IPv4 and IPv6 plus Unix sockets, through sock_diag. Only the tables that may list a
// wanted socket are read, each row is looked at as it arrives and kept only when it is wanted, and a
// table is left as soon as it can hold no more of them: a machine with a hundred thousand sockets costs
// a small process's query the reading of its own tables, not their keeping. A kernel without IPv6 lists
// no IPv6 socket and answers its dump empty; a dump that fails (a security policy refuses the netlink
// socket, no handler for the table can be loaded) leaves the sockets it would list unknown, and the
// lookup says so.
class KernelSocketTableSource final : public SocketTableSource {
public:
    explicit KernelSocketTableSource(SocketTableDumps dumps = {}) : dumps_(std::move(dumps)) {}
    int describe(const std::vector<WantedSocket> &wanted, SocketTable &found) override;

private:
    SocketTableDumps dumps_;
};

// The name the inspector shows for a kernel TCP state.
const char *tcpStateName(uint8_t kernelState) noexcept;

}  // namespace quillmoor::native
