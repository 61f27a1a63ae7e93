#include "platform/SockDiag.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <linux/unix_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

// At least 32 KB: the kernel sizes the messages of a dump by the largest read its socket has made, up to
// 32 KB less its overhead, and one message must hold a listener's whole queue (unixAcceptQueue).
constexpr size_t kReceiveBuffer = 64 * 1024;

constexpr size_t align4(size_t n) noexcept { return (n + 3u) & ~size_t{3}; }
constexpr size_t kHeaderSize = align4(sizeof(nlmsghdr));

// The kernel's socket tables, through a netlink socket of their own.
class KernelChannel final : public SockDiagChannel {
public:
    KernelChannel() : sock_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)), error_(errno) {}
    // 0, or the errno of the socket that could not be made.
    int error() const { return sock_.valid() ? 0 : error_; }

    int send(const void *message, size_t size) override {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ssize_t sent;
        do {
            sent = ::sendto(sock_.get(), message, size, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof(kernel));
        } while (sent < 0 && errno == EINTR);
        return sent < 0 ? errno : 0;
    }
    int receive(char *buffer, size_t size, size_t &got) override {
        ssize_t n;
        do {
            n = ::recv(sock_.get(), buffer, size, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return errno;
        }
        got = static_cast<size_t>(n);
        return 0;
    }

private:
    UniqueFd sock_;
    int error_;
};

// Runs `use` on a channel of its own to the kernel's socket tables; its result, or the errno of the
// channel that could not be opened.
template <typename Use>
int onKernelChannel(Use &&use) {
    KernelChannel channel;
    if (const int err = channel.error(); err != 0) {
        return err;
    }
    return use(channel);
}

// Sends one request on `channel`. A request for one socket (not `dump`) is answered by one body, or an error.
template <typename Request>
int sendRequest(SockDiagChannel &channel, const Request &request, bool dump) {
    struct {
        nlmsghdr header;
        Request body;
    } message{};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = static_cast<uint16_t>(dump ? NLM_F_REQUEST | NLM_F_DUMP : NLM_F_REQUEST);
    message.header.nlmsg_seq = 1;
    message.body = request;
    return channel.send(&message, sizeof(message));
}

// Hands every answer body on `channel` (with its raw payload, for the attributes) to `onMessage` until the
// kernel says done, or until `onMessage` returns false: closing the socket then drops the rest of the
// dump. Reads into `buffer`, of kReceiveBuffer bytes.
template <typename Body, typename OnMessage>
int receiveAnswers(SockDiagChannel &channel, std::vector<char> &buffer, OnMessage &&onMessage, bool dump) {
    for (;;) {
        size_t total = 0;
        if (const int err = channel.receive(buffer.data(), buffer.size(), total); err != 0) {
            return err;
        }
        if (total == 0) {
            return EPROTO;
        }
        size_t offset = 0;
        while (offset < total && total - offset >= sizeof(nlmsghdr)) {
            nlmsghdr header;
            std::memcpy(&header, buffer.data() + offset, sizeof(header));
            if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > total - offset) {
                return EPROTO;
            }
            const char *payload = buffer.data() + offset + kHeaderSize;
            const size_t payloadSize = header.nlmsg_len - kHeaderSize;
            if (header.nlmsg_type == NLMSG_DONE) {
                // A dump the kernel could not finish (no handler for the protocol, say) still ends with
                // done, its error in the payload: the rows so far are not the whole table.
                int status = 0;
                if (payloadSize >= sizeof(status)) {
                    std::memcpy(&status, payload, sizeof(status));
                }
                return status < 0 ? -status : 0;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                if (payloadSize < sizeof(nlmsgerr)) {
                    return EPROTO;
                }
                nlmsgerr error;
                std::memcpy(&error, payload, sizeof(error));
                return error.error == 0 ? 0 : -error.error;
            }
            if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && payloadSize >= sizeof(Body)) {
                Body body;
                std::memcpy(&body, payload, sizeof(body));
                if (!onMessage(body, payload, payloadSize) || !dump) {
                    return 0;
                }
            }
            offset += align4(header.nlmsg_len);
        }
    }
}

// Sends one request on `channel` and hands its answers to `onMessage` (see receiveAnswers).
template <typename Body, typename Request, typename OnMessage>
int runDump(SockDiagChannel &channel, const Request &request, OnMessage &&onMessage, bool dump = true) {
    if (const int err = sendRequest(channel, request, dump); err != 0) {
        return err;
    }
    std::vector<char> buffer(kReceiveBuffer);
    return receiveAnswers<Body>(channel, buffer, std::forward<OnMessage>(onMessage), dump);
}

// The same on a netlink socket of its own.
template <typename Body, typename Request, typename OnMessage>
int runDump(const Request &request, OnMessage &&onMessage, bool dump = true) {
    return onKernelChannel([&](SockDiagChannel &channel) {
        return runDump<Body>(channel, request, std::forward<OnMessage>(onMessage), dump);
    });
}

// Walks the attributes that follow a fixed-size answer body.
template <typename Body, typename OnAttribute>
void forEachAttribute(const char *payload, size_t payloadSize, OnAttribute &&onAttribute) {
    size_t offset = align4(sizeof(Body));
    while (offset + sizeof(nlattr) <= payloadSize) {
        nlattr attr;
        std::memcpy(&attr, payload + offset, sizeof(attr));
        if (attr.nla_len < sizeof(nlattr) || attr.nla_len > payloadSize - offset) {
            return;
        }
        onAttribute(attr.nla_type & NLA_TYPE_MASK, payload + offset + align4(sizeof(nlattr)),
                    attr.nla_len - align4(sizeof(nlattr)));
        offset += align4(attr.nla_len);
    }
}

uint16_t portFromNetwork(uint16_t be) noexcept { return ntohs(be); }

void copyAddress(const uint32_t (&words)[4], int family, std::array<uint8_t, 16> &out) noexcept {
    out.fill(0);
    std::memcpy(out.data(), words, family == AF_INET ? 4 : 16);
}

}  // namespace

int forEachInetSocket(int protocol, int family, bool withTcpInfo, const std::function<bool(const InetSocket &)> &visit) {
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<uint8_t>(family);
    request.sdiag_protocol = static_cast<uint8_t>(protocol);
    request.idiag_states = ~0u;
    const bool wantInfo = withTcpInfo && protocol == IPPROTO_TCP;
    if (wantInfo) {
        request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    }
    InetSocket row;
    return runDump<inet_diag_msg>(request, [&](const inet_diag_msg &msg, const char *payload, size_t size) {
        row = InetSocket{};
        row.inode = msg.idiag_inode;
        row.uid = msg.idiag_uid;
        row.family = msg.idiag_family;
        row.protocol = protocol;
        row.state = msg.idiag_state;
        copyAddress(msg.id.idiag_src, row.family, row.localAddr);
        copyAddress(msg.id.idiag_dst, row.family, row.remoteAddr);
        row.localPort = portFromNetwork(msg.id.idiag_sport);
        row.remotePort = portFromNetwork(msg.id.idiag_dport);
        if (wantInfo) {
            forEachAttribute<inet_diag_msg>(payload, size, [&](unsigned type, const char *data, size_t length) {
                if (type != INET_DIAG_INFO) {
                    return;
                }
                // Older kernels send a shorter tcp_info: take only the fields that are there.
                tcp_info info{};
                std::memcpy(&info, data, std::min(length, sizeof(info)));
                if (length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) {
                    row.bytesAcked = info.tcpi_bytes_acked;
                }
                if (length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received)) {
                    row.bytesReceived = info.tcpi_bytes_received;
                }
            });
        }
        return visit(row);
    });
}

namespace {

// Fills `row` from one answer of the Unix family.
void readUnixRow(const unix_diag_msg &msg, const char *payload, size_t size, UnixSocket &row) {
    row.inode = msg.udiag_ino;
    row.state = msg.udiag_state;
    row.type = msg.udiag_type;
    row.path.clear();
    row.peerInode = 0;
    forEachAttribute<unix_diag_msg>(payload, size, [&](unsigned type, const char *data, size_t length) {
        if (type == UNIX_DIAG_NAME && length > 0) {
            if (data[0] == '\0') {
                row.path.assign("@").append(data + 1, length - 1);
            } else {
                row.path.assign(data, strnlen(data, length));
            }
        } else if (type == UNIX_DIAG_PEER && length >= sizeof(uint32_t)) {
            uint32_t peer = 0;
            std::memcpy(&peer, data, sizeof(peer));
            row.peerInode = peer;
        }
    });
}

// A request for the one Unix socket `socket` (its inode at most 32 bits), asking for what `show` names. The
// kernel answers for the first socket of that number in its table, and ESTALE where that one's cookie is
// not this socket's.
unix_diag_req exactUnixRequest(const SocketIdentity &socket, uint32_t show) {
    unix_diag_req request{};
    request.sdiag_family = AF_UNIX;
    request.udiag_states = ~0u;
    request.udiag_ino = static_cast<uint32_t>(socket.inode);
    request.udiag_show = show;
    request.udiag_cookie[0] = static_cast<uint32_t>(socket.cookie);
    request.udiag_cookie[1] = static_cast<uint32_t>(socket.cookie >> 32);
    return request;
}

// Whether an answer is about `socket`: its number, and its cookie, which no other socket has.
bool answersFor(const unix_diag_msg &msg, const SocketIdentity &socket) {
    const uint64_t cookie = uint64_t{msg.udiag_cookie[1]} << 32 | msg.udiag_cookie[0];
    return msg.udiag_ino == socket.inode && cookie == socket.cookie;
}

}  // namespace

int forEachUnixSocket(const std::function<bool(const UnixSocket &)> &visit) {
    unix_diag_req request{};
    request.sdiag_family = AF_UNIX;
    request.udiag_states = ~0u;
    request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    UnixSocket row;
    return runDump<unix_diag_msg>(request, [&](const unix_diag_msg &msg, const char *payload, size_t size) {
        readUnixRow(msg, payload, size, row);
        return visit(row);
    });
}

int unixSocketByIdentity(SockDiagChannel &channel, const SocketIdentity &socket, UnixSocket &out) {
    // Socket inodes are 32-bit in the kernel's tables; a larger number names none.
    if (socket.inode == 0 || socket.inode > UINT32_MAX) {
        return ENOENT;
    }
    bool found = false;
    const int err = runDump<unix_diag_msg>(
        channel, exactUnixRequest(socket, UDIAG_SHOW_NAME | UDIAG_SHOW_PEER),
        [&](const unix_diag_msg &msg, const char *payload, size_t size) {
            found = answersFor(msg, socket);
            if (found) {
                readUnixRow(msg, payload, size, out);
            }
            return false;
        },
        false);
    if (err != 0) {
        return err;
    }
    // An answer about another socket of that number: the kernel compared no cookie.
    return found ? 0 : ESTALE;
}

int unixSocketByIdentity(const SocketIdentity &socket, UnixSocket &out) {
    return onKernelChannel([&](SockDiagChannel &channel) { return unixSocketByIdentity(channel, socket, out); });
}

int unixAcceptQueue(SockDiagChannel &channel, const SocketIdentity &listener, std::vector<uint64_t> &out) {
    out.clear();
    if (listener.inode == 0 || listener.inode > UINT32_MAX) {
        return ENOENT;
    }
    std::vector<char> buffer(kReceiveBuffer);
    bool found = false;
    bool listening = false;
    const auto readListener = [&](const unix_diag_msg &msg, const char *payload, size_t size) {
        if (!answersFor(msg, listener)) {
            return true;
        }
        found = true;
        listening = msg.udiag_state == static_cast<uint8_t>(KernelTcpState::listen);
        forEachAttribute<unix_diag_msg>(payload, size, [&](unsigned type, const char *data, size_t length) {
            if (type != UNIX_DIAG_ICONS) {
                return;
            }
            for (size_t at = 0; at + sizeof(uint32_t) <= length; at += sizeof(uint32_t)) {
                uint32_t client = 0;
                std::memcpy(&client, data + at, sizeof(client));
                out.push_back(client);
            }
        });
        return false;
    };
    // The request for the listener alone is the cheaper where it answers: the kernel walks its table only
    // up to the listener. It answers in at most a page, 1,957 names with 4 KB pages, EMSGSIZE past that;
    // ESTALE where another socket of the listener's number comes first.
    int err = sendRequest(channel, exactUnixRequest(listener, UDIAG_SHOW_ICONS), false);
    if (err == 0) {
        err = receiveAnswers<unix_diag_msg>(channel, buffer, readListener, false);
    }
    if (err == 0 && !found) {
        // An answer about another socket of that number: the kernel compared no cookie.
        err = ESTALE;
    }
    if (err == EMSGSIZE || err == ESTALE) {
        // A dump's messages are as large as this socket's largest read (32 KB at most, as just read): about
        // 8,100 names. Only listeners are sent, though the kernel walks every socket of the namespace. One
        // whose queue fits no message (nor one the kernel made smaller for want of memory) is left out
        // without a word, and so is one the dump passed over: it resumes each message at a position in the
        // kernel's table, which moves on when sockets ahead close between two messages. So a dump that
        // missed the listener is read once more at once; one that missed it again could not read the queue.
        unix_diag_req listeners{};
        listeners.sdiag_family = AF_UNIX;
        listeners.udiag_states = 1u << static_cast<unsigned>(KernelTcpState::listen);
        listeners.udiag_show = UDIAG_SHOW_ICONS;
        const int unanswered = err;
        for (int reading = 0; reading < 2 && !found; ++reading) {
            err = sendRequest(channel, listeners, true);
            if (err == 0) {
                err = receiveAnswers<unix_diag_msg>(channel, buffer, readListener, true);
            }
            if (err != 0) {
                break;
            }
        }
        if (err == 0 && !found) {
            err = unanswered;
        }
    }
    if (err == 0 && !listening) {
        err = EINVAL;
    }
    if (err != 0) {
        out.clear();
    }
    return err;
}

int unixAcceptQueue(const SocketIdentity &listener, std::vector<uint64_t> &out) {
    out.clear();
    return onKernelChannel([&](SockDiagChannel &channel) { return unixAcceptQueue(channel, listener, out); });
}

int dumpInetSockets(int protocol, int family, bool withTcpInfo, std::vector<InetSocket> &out) {
    out.clear();
    return forEachInetSocket(protocol, family, withTcpInfo, [&out](const InetSocket &row) {
        out.push_back(row);
        return true;
    });
}

int dumpUnixSockets(std::vector<UnixSocket> &out) {
    out.clear();
    return forEachUnixSocket([&out](const UnixSocket &row) {
        out.push_back(row);
        return true;
    });
}

std::optional<uint64_t> parseSocketInode(std::string_view linkText) noexcept {
    constexpr std::string_view prefix = "socket:[";
    if (linkText.size() <= prefix.size() + 1 || linkText.substr(0, prefix.size()) != prefix ||
        linkText.back() != ']') {
        return std::nullopt;
    }
    std::string_view digits = linkText.substr(prefix.size(), linkText.size() - prefix.size() - 1);
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace quillmoor::native
