// quillmoor-netstat: every interval, the cumulative TCP bytes each process has received and sent,
// from one sock_diag dump joined to the sockets of /proc/PID/fd, as CSV lines on standard output.
// It exits at the end of its standard input, when its parent dies, and when its output is gone.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "network/NetstatCsv.h"
#include "network/ProcessTrafficTotals.h"
#include "network/SocketOwnerIndex.h"
#include "platform/ProcFs.h"
#include "platform/SockDiag.h"

using namespace quillmoor::native;

namespace {

constexpr long kMaxIntervalSeconds = 86400;

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Waits until `deadlineMs`, watching standard input; false once it has reached its end.
bool waitWatchingInput(int64_t deadlineMs) {
    for (;;) {
        int64_t remaining = deadlineMs - monotonicMs();
        if (remaining <= 0) return true;
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        int rc = ::poll(&pfd, 1, static_cast<int>(remaining));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (rc == 0) continue;
        char discard[256];
        ssize_t n = ::read(STDIN_FILENO, discard, sizeof discard);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
    }
}

class Collector {
public:
    Collector() : owners_(procFs_) {}

    // One interval: 0, or the errno of a dump that failed for both families.
    int collect() {
        int errV4 = dumpInetSockets(IPPROTO_TCP, AF_INET, true, v4_);
        int errV6 = dumpInetSockets(IPPROTO_TCP, AF_INET6, true, v6_);
        if (errV4 != 0 && errV6 != 0) return errV4;
        if (errV4 != 0) v4_.clear();
        if (errV6 != 0) v6_.clear();  // IPv6 may be disabled

        wanted_.clear();
        for (const auto *list : {&v4_, &v6_}) {
            for (const InetSocket &socket : *list) {
                if (socket.inode != 0 && (socket.bytesReceived || socket.bytesAcked)) wanted_.insert(socket.inode);
            }
        }
        owners_.refresh(wanted_);
        traffic_.clear();
        for (const auto *list : {&v4_, &v6_}) {
            for (const InetSocket &socket : *list) {
                if (!wanted_.contains(socket.inode)) continue;
                traffic_.push_back({socket.inode, socket.bytesReceived.value_or(0), socket.bytesAcked.value_or(0),
                                    owners_.ownerOf(socket.inode)});
            }
        }
        totals_.update(traffic_);
        totals_.retain([this](const ProcessKey &key) { return owners_.startTicks(key.pid) == key.start_ticks; });
        for (auto &[pid, entry] : totals_.entries()) {
            if (entry.name.empty() && procFs_.readFile(std::to_string(pid) + "/comm", entry.name, 256) == 0) {
                while (!entry.name.empty() && entry.name.back() == '\n') entry.name.pop_back();
            }
        }
        return 0;
    }

    const ProcessTrafficTotals &totals() const { return totals_; }

private:
    ProcFs procFs_{"/proc"};
    SocketOwnerIndex owners_;
    ProcessTrafficTotals totals_;
    std::vector<InetSocket> v4_;
    std::vector<InetSocket> v6_;
    std::unordered_set<uint64_t> wanted_;
    std::vector<SocketTraffic> traffic_;
};

}  // namespace

int main(int argc, char **argv) {
    long seconds = 0;
    if (argc == 3 && std::strcmp(argv[1], "-s") == 0) {
        char *end = nullptr;
        errno = 0;
        seconds = std::strtol(argv[2], &end, 10);
        if (errno != 0 || end == argv[2] || *end != '\0') seconds = 0;
    }
    if (seconds < 1 || seconds > kMaxIntervalSeconds) {
        std::fprintf(stderr, "usage: %s -s SECONDS\n", argv[0]);
        return 2;
    }
    // The sampler holds our input open; if it dies without closing it, the kernel still tells us.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::signal(SIGPIPE, SIG_IGN);

    Collector collector;
    std::string block;
    int64_t deadline = monotonicMs();
    for (;;) {
        if (int err = collector.collect(); err != 0) {
            std::fprintf(stderr, "quillmoor-netstat: socket dump failed: %s\n", std::strerror(err));
            return 1;
        }
        block.clear();
        appendNetstatBlock(collector.totals(), block);
        if (!writeAll(STDOUT_FILENO, block)) {
            return 0;  // nobody reads us any more
        }
        deadline += seconds * 1000;
        int64_t now = monotonicMs();
        if (deadline < now) deadline = now;  // never try to catch up with missed intervals
        if (!waitWatchingInput(deadline)) {
            return 0;
        }
    }
}
