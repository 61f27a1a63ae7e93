/*
 * Turns the socket records of kernel dumps into endpoints keyed by inode, and chooses which dumps
 * to read. The names from socketTableKindOf become the table kinds of the wanted sockets; describe
 * uses those kinds to skip tables that can't hold anything still missing, and passes each wanted
 * record to the add overload for its type. Callers then look the endpoints up by inode with find.
 */
#include "introspection/SocketTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <string>

#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

// socketSummary compares local_address with these same bytes, so the two spellings must change
// together.
constexpr const char *kDash = "\xE2\x80\x94";

// inet_ntop reads the first 4 bytes for AF_INET and all 16 for AF_INET6; it fails for any other
// family, which then shows as a dash.
std::string addressText(int family, const std::array<uint8_t, 16> &bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(family, bytes.data(), text, sizeof(text)) == nullptr) {
        return kDash;
    }
    return text;
}

}  // namespace

// There is no default case, so a number outside the listed states leaves the switch and reads
// "unknown".
const char *tcpStateName(uint8_t kernelState) noexcept {
    switch (static_cast<KernelTcpState>(kernelState)) {
    case KernelTcpState::established: return "established";
    case KernelTcpState::synSent: return "syn_sent";
    case KernelTcpState::synReceived:
    case KernelTcpState::newSynReceived: return "syn_received";
    case KernelTcpState::finWait1: return "fin_wait_1";
    case KernelTcpState::finWait2: return "fin_wait_2";
    case KernelTcpState::timeWait: return "time_wait";
    case KernelTcpState::close: return "closed";
    case KernelTcpState::closeWait: return "close_wait";
    case KernelTcpState::lastAck: return "last_ack";
    case KernelTcpState::listen: return "listen";
    case KernelTcpState::closing: return "closing";
    }
    return "unknown";
}

void SocketTable::add(const InetSocket &s) {
    NetworkEndpoint e;
    const bool tcp = s.protocol == IPPROTO_TCP;
    e.proto = std::string(tcp ? "tcp" : s.protocol == IPPROTO_UDP ? "udp" : "ip") +
              (s.family == AF_INET ? "/4" : s.family == AF_INET6 ? "/6" : "/?");
    e.local_address = addressText(s.family, s.localAddr);
    e.remote_address = addressText(s.family, s.remoteAddr);
    e.local_port = s.localPort;
    e.remote_port = s.remotePort;
    // Datagram sockets have no connection state of their own (the kernel borrows TCP's numbers for
    // "connected" and "not connected"): they show none, as Unix sockets do.
    e.state = tcp ? tcpStateName(s.state) : kDash;
    // A later record with the same inode replaces the earlier one.
    endpoints_[s.inode] = std::move(e);
}

void SocketTable::add(const UnixSocket &s) {
    NetworkEndpoint e;
    e.proto = "unix";
    e.local_address = s.path.empty() ? std::string(kDash) : repairUtf8(s.path);
    e.remote_address = kDash;
    e.state = kDash;
    endpoints_[s.inode] = std::move(e);
}

// The pointer leads into the table itself, so it must not be used after the table is cleared or
// destroyed.
const NetworkEndpoint *SocketTable::find(uint64_t inode) const {
    auto it = endpoints_.find(inode);
    return it == endpoints_.end() ? nullptr : &it->second;
}

// A name not matched here gives none, which describe skips; unknown would instead keep every table
// in play until the socket is found.
SocketTableKind socketTableKindOf(std::string_view protocolName) noexcept {
    if (protocolName == "TCP") return SocketTableKind::tcp4;
    if (protocolName == "TCPv6") return SocketTableKind::tcp6;
    if (protocolName == "UDP") return SocketTableKind::udp4;
    if (protocolName == "UDPv6") return SocketTableKind::udp6;
    // Kernels name datagram Unix sockets "UNIX" and, since 5.15, stream ones "UNIX-STREAM".
    if (protocolName.substr(0, 4) == "UNIX") return SocketTableKind::unixDomain;
    return SocketTableKind::none;
}

int KernelSocketTableSource::describe(const std::vector<WantedSocket> &wanted, SocketTable &found) {
    found.clear();
    // What is still looked for: by inode, and how many per table (those of no known table count for all).
    std::unordered_map<uint64_t, SocketTableKind> missing;
    // One counter per kind, with none as the last index, hence the extra slot.
    size_t perTable[static_cast<size_t>(SocketTableKind::none) + 1] = {};
    for (const WantedSocket &w : wanted) {
        // Only the first mention of an inode counts. Were a socket held by two descriptors counted
        // twice, taking it once would leave the counter at 1 and the dumps would run on for
        // nothing.
        if (w.table != SocketTableKind::none && missing.emplace(w.inode, w.table).second) {
            ++perTable[static_cast<size_t>(w.table)];
        }
    }
    const auto unknownIndex = static_cast<size_t>(SocketTableKind::unknown);
    // With one tcp4 and one unknown socket wanted, finding the first leaves 0 + 1, so the tcp4
    // dump goes on and the tcp6 table is asked too. If udp4 then lists the unknown one, udp6 and
    // the Unix table are skipped.
    const auto stillWanted = [&](SocketTableKind table) {
        return perTable[static_cast<size_t>(table)] + perTable[unknownIndex] > 0;
    };
    // True when the socket was wanted (and is then no longer missing).
    const auto take = [&](uint64_t inode) {
        const auto it = missing.find(inode);
        if (it == missing.end()) {
            return false;
        }
        // Counted down under the kind the socket was wanted as, not the table that listed it, so
        // an unknown one lowers the unknown counter.
        --perTable[static_cast<size_t>(it->second)];
        missing.erase(it);
        return true;
    };
    // The first table that failed; the others are still read, for the open-files query's details.
    int firstError = 0;
    const struct {
        SocketTableKind table;
        int protocol;
        int family;
    } inetTables[] = {{SocketTableKind::tcp4, IPPROTO_TCP, AF_INET},
                      {SocketTableKind::tcp6, IPPROTO_TCP, AF_INET6},
                      {SocketTableKind::udp4, IPPROTO_UDP, AF_INET},
                      {SocketTableKind::udp6, IPPROTO_UDP, AF_INET6}};
    for (const auto &t : inetTables) {
        if (!stillWanted(t.table)) {
            continue;
        }
        const int err = dumps_.inet(t.protocol, t.family, [&](const InetSocket &s) {
            if (take(s.inode)) {
                found.add(s);
            }
            // False as soon as nothing this table could list is still missing, so the rest of the
            // dump is not needed.
            return stillWanted(t.table);
        });
        if (firstError == 0) {
            firstError = err;
        }
    }
    // Asked last, so an unknown socket already found in an internet table does not cause this
    // dump.
    if (stillWanted(SocketTableKind::unixDomain)) {
        const int err = dumps_.unixDomain([&](const UnixSocket &s) {
            if (take(s.inode)) {
                found.add(s);
            }
            return stillWanted(SocketTableKind::unixDomain);
        });
        if (firstError == 0) {
            firstError = err;
        }
    }
    // Reports failed dumps only: a wanted socket that no table lists is simply absent from found,
    // and the result is still 0.
    return firstError;
}

}  // namespace quillmoor::native
