// A small reader of the kernel's socket tables over NETLINK_SOCK_DIAG: the detail queries join its rows
// with a process's socket inodes, the network statistics tool sums its TCP byte counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::native {

// The kernel's socket states as sock_diag reports them (a stable part of its interface).
enum class KernelTcpState : uint8_t {
    established = 1,
    synSent = 2,
    synReceived = 3,
    finWait1 = 4,
    finWait2 = 5,
    timeWait = 6,
    close = 7,
    closeWait = 8,
    lastAck = 9,
    listen = 10,
    closing = 11,
    newSynReceived = 12,
};

struct InetSocket {
    uint64_t inode = 0;
    uint32_t uid = 0;
    int family = 0;    // AF_INET or AF_INET6
    int protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
    uint8_t state = 0; // a KernelTcpState (UDP sockets use TCP_ESTABLISHED / TCP_CLOSE too)
    // Network byte order as the kernel keeps it; an IPv4 address fills the first 4 bytes, the rest are 0.
    std::array<uint8_t, 16> localAddr{};
    std::array<uint8_t, 16> remoteAddr{};
    uint16_t localPort = 0;  // host order
    uint16_t remotePort = 0; // host order
    // From tcp_info: TCP only, only when asked for, and only when the kernel reports these fields.
    std::optional<uint64_t> bytesReceived;
    std::optional<uint64_t> bytesAcked;

    bool operator==(const InetSocket &) const = default;
};

struct UnixSocket {
    uint64_t inode = 0;
    uint8_t state = 0; // a KernelTcpState: listen, established or close
    int type = 0;      // SOCK_STREAM, SOCK_DGRAM or SOCK_SEQPACKET
    // The bound path; an abstract name is shown as "@name"; empty when unbound.
    std::string path;
    uint64_t peerInode = 0; // 0 when not connected

    bool operator==(const UnixSocket &) const = default;
};

// One socket as the kernel's tables name it. Its inode number alone does not pick it out: socket numbers
// come from a 32-bit counter shared with pipes and other pseudo-files, which any user can wrap in hours,
// and the kernel looks a number up by walking its table to the first socket that has it. Its cookie
// (SO_COOKIE) is never given to another socket.
struct SocketIdentity {
    uint64_t inode = 0;
    uint64_t cookie = 0;

    bool operator==(const SocketIdentity &) const = default;
};

// The way to the kernel's socket tables: one netlink socket of NETLINK_SOCK_DIAG, or a script of answers
// in tests.
class SockDiagChannel {
public:
    virtual ~SockDiagChannel() = default;
    // Sends one request message, its netlink header included. Returns 0 or an errno.
    virtual int send(const void *message, size_t size) = 0;
    // Reads the next datagram of answers into `buffer` and sets `got` to its length. Returns 0 or an errno.
    virtual int receive(char *buffer, size_t size, size_t &got) = 0;
};

// Dumps every socket of one protocol and family in the caller's network namespace.
// Returns 0 and fills `out` (replacing its contents), or an errno: of a step that failed, or the one the
// kernel ended the dump with, when `out` holds only part of the table.
int dumpInetSockets(int protocol, int family, bool withTcpInfo, std::vector<InetSocket> &out);
int dumpUnixSockets(std::vector<UnixSocket> &out);
// The same, handing each socket to `visit` as the dump arrives instead of keeping them: a table of a
// hundred thousand sockets then costs one row's memory. `visit` returns false to stop the dump there.
// Returns 0 (also when stopped) or an errno.
int forEachInetSocket(int protocol, int family, bool withTcpInfo, const std::function<bool(const InetSocket &)> &visit);
int forEachUnixSocket(const std::function<bool(const UnixSocket &)> &visit);
// The Unix socket `socket`, looked up by the kernel without a dump. Returns 0 and fills `out`, ENOENT when
// there is no socket of that number, ESTALE when the first the kernel found with it is another, or another
// errno.
int unixSocketByIdentity(const SocketIdentity &socket, UnixSocket &out);
int unixSocketByIdentity(SockDiagChannel &channel, const SocketIdentity &socket, UnixSocket &out);
// The connections waiting in the accept queue of the listening Unix socket `listener`, as the inodes of
// their clients' ends, in the order accept() takes them; 0 for one whose client has closed its end. Only
// the listener is looked up, so this holds for clients in any network namespace: the server end of a
// connection is made in its client's. The whole queue comes in one answer of the kernel or not at all:
// one for the listener alone names up to 1,957 (with 4 KB pages), a dump of the listeners past that up to
// about 8,100; a dump also finds the listener behind another socket of its number. Returns 0 and fills
// `out` (replacing its contents), ENOENT when there is no such socket in this network namespace, EINVAL
// when it does not listen, EMSGSIZE when more wait than a dump's answer holds (or the kernel had no memory
// for one that large), ESTALE when another socket has its number and no dump found the listener past it
// (each is read twice), or another errno.
int unixAcceptQueue(const SocketIdentity &listener, std::vector<uint64_t> &out);
int unixAcceptQueue(SockDiagChannel &channel, const SocketIdentity &listener, std::vector<uint64_t> &out);

// The inode of a "socket:[12345]" link text from /proc/PID/fd; nullopt for any other text.
std::optional<uint64_t> parseSocketInode(std::string_view linkText) noexcept;

}  // namespace quillmoor::native
