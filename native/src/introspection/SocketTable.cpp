#include "introspection/SocketTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <string>

#include "text/Utf8.h"

namespace quillmoor::native {
namespace {

constexpr const char *kDash = "\xE2\x80\x94";

std::string addressText(int family, const std::array<uint8_t, 16> &bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(family, bytes.data(), text, sizeof(text)) == nullptr) {
        return kDash;
    }
    return text;
}

}  // namespace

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

const NetworkEndpoint *SocketTable::find(uint64_t inode) const {
    auto it = endpoints_.find(inode);
    return it == endpoints_.end() ? nullptr : &it->second;
}

const NetworkEndpoint *LazySocketTable::find(uint64_t inode) {
    if (!loaded_) {
        source_.load(table_);
        loaded_ = true;
    }
    return table_.find(inode);
}

int KernelSocketTableSource::load(SocketTable &table) {
    table.clear();
    int lastError = 0;
    bool any = false;
    std::vector<InetSocket> inet;
    for (int protocol : {IPPROTO_TCP, IPPROTO_UDP}) {
        for (int family : {AF_INET, AF_INET6}) {
            int err = dumpInetSockets(protocol, family, false, inet);
            if (err != 0) {
                lastError = err;
                continue;
            }
            any = true;
            for (const InetSocket &s : inet) {
                table.add(s);
            }
        }
    }
    std::vector<UnixSocket> unixSockets;
    if (int err = dumpUnixSockets(unixSockets); err != 0) {
        lastError = err;
    } else {
        any = true;
        for (const UnixSocket &s : unixSockets) {
            table.add(s);
        }
    }
    return any ? 0 : lastError;
}

}  // namespace quillmoor::native
