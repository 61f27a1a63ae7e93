// How fast the real helper drains its listener's queue while four processes of one user connect and close
// in a loop (no privilege needed: the kernel keeps a closed client's connection queued until it is
// accepted), with the peer's pidfd on the socket and without it (as before Linux 6.5), side by side; a
// kernel that gives no pidfd has nothing to compare with. The flood holds the queue at its backlog (4,096,
// as systemd gives the helper's socket), so the rate at which its connects get in is the rate at which the
// helper accepts. Each iteration floods one helper and then the other while root pings, and a client of
// another user in a network namespace of its own pings, one after the other. The counters: each helper's
// connections drained a second and their ratio (without over with); root's median ping in seconds during
// the flood, and when quiet; how many of the namespaced client's pings were answered; and the shares of
// looks at the queue (every 20 ms) that found more waiting than an answer for the listener alone names
// (1,957), and that could not read it at all. Needs root, to
// run the clients as other users and make the network namespace. With QLM_BENCH_SMOKE set (the test
// suite's smoke run) it floods briefly.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "BecomeUid.h"
#include "ForkedChild.h"
#include "HelperPeer.h"
#include "LaunchedHelper.h"
#include "TestPaths.h"
#include "UnixListener.h"
#include "qlm/qlm_control.h"

using namespace quillmoor;
using bench::LaunchedHelper;
using bench::Pinger;
using bench::median;
using bench::timedPing;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kFloodUid = 68660;
constexpr uid_t kNamespacedUid = 68661;
constexpr int kFlooders = 4;

bool smoke() { return std::getenv("QLM_BENCH_SMOKE") != nullptr; }

// Processes of one user that connect to `path` and close at once, in a loop, counting their connects in
// memory shared with this process. Stopped when the object ends.
class ConnectFlood {
public:
    ConnectFlood(uid_t uid, const std::string &path) {
        void *shared = ::mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        connects_ = new (shared) std::atomic<uint64_t>(0);
        for (int i = 0; i < kFlooders; ++i) {
            flooders_.push_back(std::make_unique<testing::ForkedChild>([&] {
                if (!testing::becomeUid(uid)) ::_exit(2);
                for (;;) {
                    const int fd = testing::connectUnix(path);
                    if (fd < 0) continue;
                    connects_->fetch_add(1, std::memory_order_relaxed);
                    ::close(fd);
                }
            }));
        }
    }
    ~ConnectFlood() {
        flooders_.clear();
        if (connects_ != nullptr) ::munmap(connects_, sizeof(*connects_));
    }
    ConnectFlood(const ConnectFlood &) = delete;
    ConnectFlood &operator=(const ConnectFlood &) = delete;
    bool running() const { return connects_ != nullptr; }
    uint64_t connects() const { return connects_->load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> *connects_ = nullptr;
    std::vector<std::unique_ptr<testing::ForkedChild>> flooders_;
};

// What one flood of one helper measured.
struct Phase {
    double seconds = 0;
    uint64_t drained = 0;
    std::vector<double> root;
    int namespacedAnswered = 0;
    int namespacedAsked = 0;
    int looks = 0;
    int longQueue = 0;  // looks that found more waiting than an answer for the listener alone names
    int unread = 0;     // looks that could not read the queue
};

// Looks at the listener's queue every 20 ms until the object ends.
class QueueWatch {
public:
    explicit QueueWatch(int listenFd)
        : thread_([this, listenFd] {
              std::vector<uint64_t> names(4096);
              while (!stop_.load()) {
                  uint32_t waiting = 0;
                  const int32_t err = qlm_unix_waiting_clients(listenFd, names.data(), static_cast<uint32_t>(names.size()), &waiting);
                  looks_.fetch_add(1);
                  if (err != 0 && err != ENOBUFS) unread_.fetch_add(1);
                  else if (waiting > 1957) long_.fetch_add(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~QueueWatch() {
        stop_.store(true);
        thread_.join();
    }
    QueueWatch(const QueueWatch &) = delete;
    QueueWatch &operator=(const QueueWatch &) = delete;
    int looks() const { return looks_.load(); }
    int longQueue() const { return long_.load(); }
    int unread() const { return unread_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> looks_{0};
    std::atomic<int> long_{0};
    std::atomic<int> unread_{0};
    std::thread thread_;
};

// Floods `helper` while root and the namespaced client each ping `pings` times, one after the other.
Phase flood(const LaunchedHelper &helper, Pinger &namespaced, int pings) {
    Phase phase;
    const ConnectFlood flooding(kFloodUid, helper.path());
    if (!flooding.running()) return phase;
    // Long enough for the queue to fill.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t before = flooding.connects();
    const auto start = Clock::now();
    {
        const QueueWatch watch(helper.listenFd());
        for (int i = 0; i < pings; ++i) {
            const double seconds = timedPing(helper.path());
            phase.root.push_back(seconds < 0 ? -seconds - 1 : seconds);
            ++phase.namespacedAsked;
            if (namespaced.ping() >= 0) ++phase.namespacedAnswered;
        }
        phase.looks = watch.looks();
        phase.longQueue = watch.longQueue();
        phase.unread = watch.unread();
    }
    phase.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    phase.drained = flooding.connects() - before;
    return phase;
}

void BM_HelperDrainsAConnectAndCloseFlood(benchmark::State &state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root, to run the flood and the namespaced client as other users");
        return;
    }
    if (testing::helperTestbuildBinary() == nullptr) {
        state.SkipWithError("this build has no helper");
        return;
    }
    if (!helper::PeerReading{}.peersCarryPidfd()) {
        state.SkipWithError("this kernel gives no peer pidfd to compare with");
        return;
    }
    const LaunchedHelper withPidfd(SOMAXCONN, {});
    const LaunchedHelper withoutPidfd(SOMAXCONN, {"QLM_HELPER_TEST_WITHOUT_PIDFD=socket"});
    if (!withPidfd.started() || !withoutPidfd.started() || !withPidfd.answers() || !withoutPidfd.answers()) {
        state.SkipWithError("a helper does not answer");
        return;
    }
    const auto inOwnNetwork = [] { return ::unshare(CLONE_NEWNET) == 0 && testing::becomeUid(kNamespacedUid); };
    Pinger namespacedWith(inOwnNetwork, withPidfd.path());
    Pinger namespacedWithout(inOwnNetwork, withoutPidfd.path());
    if (namespacedWith.ping() < 0 || namespacedWithout.ping() < 0) {
        state.SkipWithError("a client in a network namespace of its own is not served when all is quiet");
        return;
    }
    std::vector<double> quiet;
    for (int i = 0; i < 5; ++i) quiet.push_back(timedPing(withoutPidfd.path()));
    const int pings = smoke() ? 1 : 3;
    Phase with, without;
    const auto add = [](Phase &sum, const Phase &one) {
        sum.seconds += one.seconds;
        sum.drained += one.drained;
        sum.root.insert(sum.root.end(), one.root.begin(), one.root.end());
        sum.namespacedAnswered += one.namespacedAnswered;
        sum.namespacedAsked += one.namespacedAsked;
        sum.looks += one.looks;
        sum.longQueue += one.longQueue;
        sum.unread += one.unread;
    };
    for (auto _ : state) {
        add(with, flood(withPidfd, namespacedWith, pings));
        add(without, flood(withoutPidfd, namespacedWithout, pings));
    }
    const double rateWith = with.seconds > 0 ? static_cast<double>(with.drained) / with.seconds : 0;
    const double rateWithout = without.seconds > 0 ? static_cast<double>(without.drained) / without.seconds : 0;
    state.counters["drainWithPidfdPerS"] = rateWith;
    state.counters["drainWithoutPidfdPerS"] = rateWithout;
    state.counters["drainRatio"] = rateWith > 0 ? rateWithout / rateWith : 0;
    state.counters["rootQuietS"] = median(quiet);
    state.counters["rootWithPidfdMedianS"] = median(with.root);
    state.counters["rootWithoutPidfdMedianS"] = median(without.root);
    state.counters["namespacedAnsweredWithPidfd"] = with.namespacedAnswered;
    state.counters["namespacedAnsweredWithoutPidfd"] = without.namespacedAnswered;
    state.counters["namespacedAskedEach"] = without.namespacedAsked;
    state.counters["longQueueShareWithPidfd"] = with.looks > 0 ? static_cast<double>(with.longQueue) / with.looks : 0;
    state.counters["longQueueShareWithoutPidfd"] = without.looks > 0 ? static_cast<double>(without.longQueue) / without.looks : 0;
    state.counters["unreadShareWithPidfd"] = with.looks > 0 ? static_cast<double>(with.unread) / with.looks : 0;
    state.counters["unreadShareWithoutPidfd"] = without.looks > 0 ? static_cast<double>(without.unread) / without.looks : 0;
}
BENCHMARK(BM_HelperDrainsAConnectAndCloseFlood)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
