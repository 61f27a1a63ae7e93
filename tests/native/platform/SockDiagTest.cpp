#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "MoreDescriptors.h"
#include "UnixListener.h"
#include "platform/ProcFs.h"
#include "platform/SockDiag.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>

namespace quillmoor::native {
namespace {

uint64_t inodeOf(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
}

sockaddr_un unixAddress(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof(addr.sun_path) - 1));
    return addr;
}

// A Unix stream socket listening at `path`; invalid when it cannot be made.
UniqueFd listeningAt(const std::string &path, int backlog = 1) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = unixAddress(path);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd.get(), backlog) != 0) {
        return UniqueFd();
    }
    return fd;
}

uint16_t boundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6 &>(addr).sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in &>(addr).sin_port);
}

UniqueFd loopbackSocket(int type, uint16_t connectPort = 0) {
    UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(fd.valid());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connectPort != 0) {
        addr.sin_port = htons(connectPort);
        EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    } else {
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    }
    return fd;
}

template <typename Row>
const Row *findInode(const std::vector<Row> &rows, uint64_t inode) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.inode == inode; });
    return it == rows.end() ? nullptr : &*it;
}

const std::array<uint8_t, 16> kLoopback4{127, 0, 0, 1};
constexpr auto kListen = static_cast<uint8_t>(KernelTcpState::listen);
constexpr auto kEstablished = static_cast<uint8_t>(KernelTcpState::established);

TEST(SockDiag, FindsOwnTcpListenerAndConnectionWithByteCounters) {
    UniqueFd listener = loopbackSocket(SOCK_STREAM);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    const uint16_t port = boundPort(listener.get());
    UniqueFd client = loopbackSocket(SOCK_STREAM, port);
    UniqueFd server(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(server.valid());
    const char payload[] = "hello";
    ASSERT_EQ(::send(client.get(), payload, 5, 0), 5);
    char in[8];
    ASSERT_EQ(::recv(server.get(), in, sizeof(in), 0), 5);

    std::vector<InetSocket> rows;
    ASSERT_EQ(dumpInetSockets(IPPROTO_TCP, AF_INET, true, rows), 0);

    const InetSocket *listen = findInode(rows, inodeOf(listener.get()));
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->state, kListen);
    EXPECT_EQ(listen->localPort, port);
    EXPECT_EQ(listen->localAddr, kLoopback4);
    EXPECT_EQ(listen->uid, ::getuid());
    EXPECT_EQ(listen->protocol, IPPROTO_TCP);
    EXPECT_EQ(listen->family, AF_INET);

    const InetSocket *conn = findInode(rows, inodeOf(client.get()));
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->state, kEstablished);
    EXPECT_EQ(conn->remotePort, port);
    EXPECT_EQ(conn->localPort, boundPort(client.get()));
    // The peer's acknowledgement may still be delayed, so only its presence is certain here.
    EXPECT_TRUE(conn->bytesAcked.has_value());
    const InetSocket *accepted = findInode(rows, inodeOf(server.get()));
    ASSERT_NE(accepted, nullptr);
    ASSERT_TRUE(accepted->bytesReceived.has_value());
    EXPECT_EQ(*accepted->bytesReceived, 5u);

    // Without tcp_info the counters stay unknown.
    ASSERT_EQ(dumpInetSockets(IPPROTO_TCP, AF_INET, false, rows), 0);
    const InetSocket *plain = findInode(rows, inodeOf(client.get()));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->bytesAcked.has_value());
}

TEST(SockDiag, FindsOwnConnectedUdpSocket) {
    UniqueFd receiver = loopbackSocket(SOCK_DGRAM);
    const uint16_t port = boundPort(receiver.get());
    UniqueFd sender = loopbackSocket(SOCK_DGRAM, port);

    std::vector<InetSocket> rows;
    ASSERT_EQ(dumpInetSockets(IPPROTO_UDP, AF_INET, true, rows), 0);
    const InetSocket *row = findInode(rows, inodeOf(sender.get()));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->protocol, IPPROTO_UDP);
    EXPECT_EQ(row->remotePort, port);
    EXPECT_EQ(row->remoteAddr, kLoopback4);
    EXPECT_EQ(row->localPort, boundPort(sender.get()));
    EXPECT_EQ(row->state, kEstablished);
    EXPECT_FALSE(row->bytesReceived.has_value());
    const InetSocket *bound = findInode(rows, inodeOf(receiver.get()));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->localPort, port);
}

TEST(SockDiag, FindsOwnTcp6Listener) {
    UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        GTEST_SKIP() << "no IPv6 here";
    }
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(::listen(fd.get(), 1), 0);
    std::vector<InetSocket> rows;
    ASSERT_EQ(dumpInetSockets(IPPROTO_TCP, AF_INET6, false, rows), 0);
    const InetSocket *row = findInode(rows, inodeOf(fd.get()));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->family, AF_INET6);
    EXPECT_EQ(row->localPort, boundPort(fd.get()));
    EXPECT_EQ(row->localAddr[15], 1);
}

TEST(SockDiag, FindsOwnUnixSocketsWithPathAndPeer) {
    quillmoor::testing::TempDir dir;
    const std::string path = dir.path() + "/s.sock";
    UniqueFd bound = listeningAt(path);
    ASSERT_TRUE(bound.valid());
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd a(pair[0]), b(pair[1]);

    std::vector<UnixSocket> rows;
    ASSERT_EQ(dumpUnixSockets(rows), 0);
    const UnixSocket *listener = findInode(rows, inodeOf(bound.get()));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->path, path);
    EXPECT_EQ(listener->state, kListen);
    EXPECT_EQ(listener->type, SOCK_STREAM);
    const UnixSocket *end = findInode(rows, inodeOf(a.get()));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->peerInode, inodeOf(b.get()));
    EXPECT_TRUE(end->path.empty());
}

SocketIdentity identityOf(int fd) { return {inodeOf(fd), testing::socketCookieOf(fd)}; }

// One socket looked up by its number and cookie answers as it does in the dump, and its peer is the other
// end; under another cookie, the kernel says another socket has that number.
TEST(SockDiag, LooksUpOneUnixSocketByItsNumberAndCookie) {
    quillmoor::testing::TempDir dir;
    const std::string path = dir.path() + "/s.sock";
    UniqueFd listening = listeningAt(path);
    ASSERT_TRUE(listening.valid());
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = unixAddress(path);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)), 0);
    UniqueFd accepted(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.valid());

    UnixSocket row;
    ASSERT_EQ(unixSocketByIdentity(identityOf(accepted.get()), row), 0);
    EXPECT_EQ(row.inode, inodeOf(accepted.get()));
    EXPECT_EQ(row.peerInode, inodeOf(client.get()));
    ASSERT_EQ(unixSocketByIdentity(identityOf(listening.get()), row), 0);
    EXPECT_EQ(row.path, path);
    EXPECT_EQ(row.state, kListen);
    SocketIdentity other = identityOf(accepted.get());
    other.cookie ^= 1;
    EXPECT_EQ(unixSocketByIdentity(other, row), ESTALE);
    // A socket that is gone is found by nobody.
    const SocketIdentity gone = identityOf(accepted.get());
    accepted = UniqueFd();
    EXPECT_EQ(unixSocketByIdentity(gone, row), ENOENT);
    EXPECT_EQ(unixSocketByIdentity({}, row), ENOENT);
}

// Connections whose clients close at once: each leaves its server end in the kernel's table and in the
// listener's queue, and no descriptor here. How many got in.
int connectAndClose(const std::string &path, int count) {
    int in = 0;
    for (; in < count; ++in) {
        const int fd = testing::connectUnix(path, false);
        if (fd < 0) break;
        ::close(fd);
    }
    return in;
}

// Past the 1,957 names of an answer for the listener alone, wherever the listener lies among the others
// in the kernel's table: a reading walks it all and picks out the listener.
TEST(SockDiag, NamesAListenersWholeQueuePastWhatAnAnswerForItAloneHolds) {
    constexpr int kWaiting = 3000;
    const testing::MoreDescriptors room(kWaiting + 1024);
    if (!room.raised()) GTEST_SKIP() << "too few descriptors allowed here";
    const testing::UnixListener listening(kWaiting);
    ASSERT_GE(listening.fd(), 0);
    std::vector<UniqueFd> clients;
    std::vector<uint64_t> expected;
    for (int i = 0; i < kWaiting; ++i) {
        UniqueFd client(testing::connectUnix(listening.path(), false));
        if (!client.valid()) GTEST_SKIP() << "the listener takes fewer waiting connections here";
        expected.push_back(inodeOf(client.get()));
        clients.push_back(std::move(client));
    }
    struct Case {
        const char *what;
        int listeners;   // others, each with
        int closedEach;  // connections whose clients closed
    };
    const Case cases[] = {
        {"alone", 0, 0},
        {"among 500 other listeners", 500, 1},
        {"beside other listeners' long queues, among 20,000 more sockets", 5, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<testing::UnixListener>> others;
        int more = 0;
        for (int i = 0; i < c.listeners; ++i) {
            others.push_back(std::make_unique<testing::UnixListener>(c.closedEach));
            more += connectAndClose(others.back()->path(), c.closedEach);
        }
        if (more < c.listeners * c.closedEach) GTEST_SKIP() << "listeners take fewer waiting connections here";
        std::vector<uint64_t> named;
        ASSERT_EQ(unixAcceptQueue(identityOf(listening.fd()), named), 0);
        EXPECT_EQ(named, expected);
        // Under another cookie the listener is not read, neither from the answer for it alone nor from a dump.
        SocketIdentity other = identityOf(listening.fd());
        other.cookie ^= 1;
        EXPECT_EQ(unixAcceptQueue(other, named), ESTALE);
        EXPECT_TRUE(named.empty());
    }
}

// A queue that no answer holds, or a listener out of this namespace's table, is an error, never an empty
// queue: the caller must not take the connections to come for ones without a client's end.
TEST(SockDiag, AQueueThatCannotBeReadIsAnError) {
    struct Case {
        const char *what;
        int waiting;       // connections whose clients closed, on a listener in a network namespace of its own
        bool askedInside;  // from that namespace, or from this one
        int error;
    };
    const Case cases[] = {
        {"a listener in another network namespace", 4, false, ENOENT},
        // A dump's answer holds about 8,100 names.
        {"more than any answer holds", 8200, true, EMSGSIZE},
    };
    struct Report {
        SocketIdentity listener;
        int error = -1;  // -1: no such listener could be made
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // More than 4,096 wait only where the namespace lets them, which only root may set.
        const bool raise = c.waiting > 4096;
        if (raise && ::geteuid() != 0) GTEST_SKIP() << "needs root, to let more connections wait";
        // An answer for the listener alone holds a page: larger pages hold more than a dump's answer.
        if (raise && ::sysconf(_SC_PAGESIZE) != 4096) GTEST_SKIP() << "pages other than 4 KB here";
        quillmoor::testing::TempDir dir;
        const std::string path = dir.path() + "/s.sock";
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const testing::ForkedChild child([&] {
            Report result;
            UniqueFd listening;
            if (::unshare(::geteuid() == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET) == 0) {
                const int limit = ::open("/proc/sys/net/core/somaxconn", O_WRONLY | O_CLOEXEC);
                const bool room = !raise || (limit >= 0 && ::write(limit, "9000", 4) == 4);
                if (limit >= 0) ::close(limit);
                listening = listeningAt(path, c.waiting);
                if (room && listening.valid() && connectAndClose(path, c.waiting) == c.waiting) {
                    result.listener = identityOf(listening.get());
                    std::vector<uint64_t> named{1};
                    result.error = c.askedInside ? unixAcceptQueue(result.listener, named) : 0;
                    if (!named.empty()) result.error = -2;
                }
            }
            (void)!::write(report[1], &result, sizeof result);
            if (result.error != -1 && !c.askedInside) testing::pauseForever();
        });
        ::close(report[1]);
        Report result;
        const bool heard = ::read(report[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::close(report[0]);
        if (!heard || result.error == -1) GTEST_SKIP() << "no such listener can be made here";
        if (!c.askedInside) {
            std::vector<uint64_t> named{1};
            result.error = unixAcceptQueue(result.listener, named);
            EXPECT_TRUE(named.empty());
        }
        EXPECT_EQ(result.error, c.error);
    }
}

// Netlink messages as the kernel's socket tables send them, for a scripted channel.
std::string netlinkMessage(uint16_t type, const void *body, size_t size) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    std::string message(NLMSG_SPACE(size), '\0');
    std::memcpy(message.data(), &header, sizeof header);
    std::memcpy(message.data() + NLMSG_HDRLEN, body, size);
    return message;
}

// One Unix socket's answer: its number, cookie and state, and the clients' ends waiting on it.
std::string unixAnswer(const SocketIdentity &socket, uint8_t state, const std::vector<uint32_t> &waiting) {
    unix_diag_msg row{};
    row.udiag_family = AF_UNIX;
    row.udiag_type = SOCK_STREAM;
    row.udiag_state = state;
    row.udiag_ino = static_cast<uint32_t>(socket.inode);
    row.udiag_cookie[0] = static_cast<uint32_t>(socket.cookie);
    row.udiag_cookie[1] = static_cast<uint32_t>(socket.cookie >> 32);
    nlattr icons{};
    icons.nla_type = UNIX_DIAG_ICONS;
    icons.nla_len = static_cast<uint16_t>(NLA_HDRLEN + waiting.size() * sizeof(uint32_t));
    std::string body(reinterpret_cast<const char *>(&row), sizeof row);
    body.append(reinterpret_cast<const char *>(&icons), sizeof icons);
    body.append(reinterpret_cast<const char *>(waiting.data()), waiting.size() * sizeof(uint32_t));
    return netlinkMessage(SOCK_DIAG_BY_FAMILY, body.data(), body.size());
}

// The end of a dump; an error there ends one the kernel could not finish.
std::string dumpDone(int error = 0) {
    const int status = -error;
    return netlinkMessage(NLMSG_DONE, &status, sizeof status);
}

std::string failure(int error) {
    nlmsgerr answer{};
    answer.error = -error;
    return netlinkMessage(NLMSG_ERROR, &answer, sizeof answer);
}

// Answers each request with the datagrams of its turn, and records the requests.
class ScriptedChannel final : public SockDiagChannel {
public:
    using Datagrams = std::vector<std::string>;
    explicit ScriptedChannel(std::vector<Datagrams> turns) : turns_(std::move(turns)) {}

    int send(const void *message, size_t size) override {
        if (size < NLMSG_HDRLEN + sizeof(unix_diag_req)) return EINVAL;
        Request request;
        nlmsghdr header;
        std::memcpy(&header, message, sizeof header);
        request.dump = (header.nlmsg_flags & NLM_F_DUMP) != 0;
        std::memcpy(&request.body, static_cast<const char *>(message) + NLMSG_HDRLEN, sizeof request.body);
        requests.push_back(request);
        answering_ = requests.size() <= turns_.size() ? turns_[requests.size() - 1] : Datagrams{failure(EIO)};
        next_ = 0;
        return 0;
    }
    int receive(char *buffer, size_t size, size_t &got) override {
        // The kernel's socket would wait here: nothing more comes.
        if (next_ >= answering_.size()) return ETIMEDOUT;
        const std::string &datagram = answering_[next_++];
        got = std::min(size, datagram.size());
        std::memcpy(buffer, datagram.data(), got);
        return 0;
    }

    struct Request {
        bool dump = false;
        unix_diag_req body{};
    };
    std::vector<Request> requests;

private:
    std::vector<Datagrams> turns_;
    Datagrams answering_;
    size_t next_ = 0;
};

// Socket numbers are handed out again once their counter wraps, and the kernel looks one up by walking its
// table to the first socket that has it. A listener's queue is read only from an answer that names its
// number and its cookie: the request for it alone carries the cookie, so that the kernel answers ESTALE
// where another socket of that number comes first, and a dump of the listeners then finds it past that
// one. A dump resumes each message at a position in the kernel's table and may pass over the listener
// while sockets ahead of it close: one that missed it is read once more at once, and only once.
TEST(SockDiag, AListenersQueueIsReadOnlyFromAnAnswerNamingItsNumberAndCookie) {
    const SocketIdentity listener{7001, 0x0000'0042'8000'1234};
    const SocketIdentity sameNumber{7001, 0x0000'0042'8000'9999};
    const SocketIdentity another{7002, 0x0000'0043'0000'0001};
    const std::string itsAnswer = unixAnswer(listener, kListen, {11, 0, 12});
    const std::string impostor = unixAnswer(sameNumber, kListen, {66, 67});
    const std::string other = unixAnswer(another, kListen, {77});
    using Datagrams = ScriptedChannel::Datagrams;
    struct Case {
        const char *what;
        std::vector<Datagrams> turns;  // the datagrams answering each request
        int error;
        std::vector<uint64_t> named;
        std::vector<bool> dumps;  // the requests made: a dump, or the one for the listener alone
    };
    const std::vector<uint64_t> its{11, 0, 12};
    const Case cases[] = {
        {"answered for the listener alone", {{itsAnswer}}, 0, its, {false}},
        {"the kernel found another socket of its number first",
         {{failure(ESTALE)}, {other + impostor + itsAnswer + dumpDone()}}, 0, its, {false, true}},
        {"an answer for another socket of its number, from a kernel that compared no cookie",
         {{impostor}, {impostor, itsAnswer + dumpDone()}}, 0, its, {false, true}},
        {"past what an answer for it alone holds, in a dump's second message",
         {{failure(EMSGSIZE)}, {other + impostor, itsAnswer, dumpDone()}}, 0, its, {false, true}},
        {"a dump that passed over it is read again at once",
         {{failure(EMSGSIZE)}, {other + dumpDone()}, {impostor + itsAnswer + dumpDone()}}, 0, its, {false, true, true}},
        {"and only once", {{failure(EMSGSIZE)}, {other, dumpDone()}, {dumpDone()}}, EMSGSIZE, {}, {false, true, true}},
        {"only another socket of its number, in both dumps",
         {{failure(ESTALE)}, {impostor + dumpDone()}, {impostor + dumpDone()}}, ESTALE, {}, {false, true, true}},
        {"a dump the kernel could not finish", {{failure(EMSGSIZE)}, {other + dumpDone(ENOMEM)}}, ENOMEM, {}, {false, true}},
        {"no socket of its number in this namespace", {{failure(ENOENT)}}, ENOENT, {}, {false}},
        {"found, not listening", {{unixAnswer(listener, kEstablished, {})}}, EINVAL, {}, {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChannel channel(c.turns);
        std::vector<uint64_t> named{99};
        EXPECT_EQ(unixAcceptQueue(channel, listener, named), c.error);
        EXPECT_EQ(named, c.named);
        std::vector<bool> dumps;
        for (const ScriptedChannel::Request &request : channel.requests) dumps.push_back(request.dump);
        EXPECT_EQ(dumps, c.dumps);
        ASSERT_FALSE(channel.requests.empty());
        const unix_diag_req &alone = channel.requests.front().body;
        EXPECT_EQ(alone.udiag_ino, listener.inode);
        EXPECT_EQ(alone.udiag_cookie[0], 0x8000'1234u);
        EXPECT_EQ(alone.udiag_cookie[1], 0x42u);
    }
}

// One socket looked up alone is taken only from an answer naming its number and cookie.
TEST(SockDiag, OneUnixSocketIsTakenOnlyFromAnAnswerNamingItsNumberAndCookie) {
    const SocketIdentity socket{7001, 0x0000'0042'8000'1234};
    struct Case {
        const char *what;
        std::string answer;
        int error;
    };
    const Case cases[] = {
        {"its own", unixAnswer(socket, kEstablished, {}), 0},
        {"another socket of its number", unixAnswer({7001, 5}, kEstablished, {}), ESTALE},
        {"the kernel found another socket of its number first", failure(ESTALE), ESTALE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChannel channel({{c.answer}});
        UnixSocket row;
        EXPECT_EQ(unixSocketByIdentity(channel, socket, row), c.error);
        EXPECT_EQ(row.inode, c.error == 0 ? socket.inode : 0u);
        ASSERT_EQ(channel.requests.size(), 1u);
        EXPECT_EQ(channel.requests[0].body.udiag_cookie[0], 0x8000'1234u);
        EXPECT_EQ(channel.requests[0].body.udiag_cookie[1], 0x42u);
    }
}

// The kernel answers a dump of a protocol it has no table for (253 is kept for experiments) with its
// end-of-dump message, an error inside: that is no empty table.
TEST(SockDiag, ADumpTheKernelEndsWithAnErrorIsThatError) {
    int rows = 0;
    EXPECT_EQ(forEachInetSocket(253, AF_INET, false, [&](const InetSocket &) { return ++rows > 0; }), ENOENT);
    EXPECT_EQ(rows, 0);
}

TEST(SockDiag, ParsesSocketLinkTexts) {
    struct Case {
        const char *text;
        std::optional<uint64_t> inode;
    } cases[] = {
        {"socket:[12345]", 12345u},
        {"socket:[0]", 0u},
        {"socket:[]", std::nullopt},
        {"socket:[12a]", std::nullopt},
        {"socket:[123", std::nullopt},
        {"pipe:[123]", std::nullopt},
        {"/dev/null", std::nullopt},
        {"socket:[99999999999999999999999]", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseSocketInode(c.text), c.inode) << c.text;
    }
}

}  // namespace
}  // namespace quillmoor::native
