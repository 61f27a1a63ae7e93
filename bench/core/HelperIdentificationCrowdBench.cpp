// Root's and a newcomer's pings at the real helper while processes of other users, one user each, hold
// thousands of descriptors of a file 2,000 folders deep (each costly to name), each keep 64 connections
// queued and open a new one whenever one is answered. The helper goes without the peer's pidfd, as on
// kernels before 6.5, so it must walk the connecting process's descriptors to see that it holds the
// connection; the argument is how many such users there are (the helper shares 4 threads among them).
// Each iteration is one ping of root's and then one of the newcomer's (a process of yet another user); the
// counters give each one's median and largest time in seconds, from connect to answer. Needs root, to run
// the clients as other users. With QLM_BENCH_SMOKE set (the test suite's smoke run) the crowd is small.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BecomeUid.h"
#include "ForkedChild.h"
#include "LaunchedHelper.h"
#include "TestPaths.h"
#include "UnixListener.h"

using namespace quillmoor;
using bench::LaunchedHelper;
using bench::Pinger;
using bench::median;
using bench::pingFrame;
using bench::timedPing;

namespace {

constexpr uid_t kNewcomerUid = 68641;
constexpr uid_t kFirstCrowdUid = 68650;

bool smoke() { return std::getenv("QLM_BENCH_SMOKE") != nullptr; }

// A file `depth` folders below a new temporary folder, the deepest folder kept open; all removed at the
// end. Made and removed through folder descriptors: its path is longer than a path may be.
class DeepFile {
public:
    explicit DeepFile(int depth) : depth_(depth) {
        char templ[] = "/tmp/qlm-deep-XXXXXX";
        if (::mkdtemp(templ) == nullptr) return;
        ::chmod(templ, 0755);
        top_ = templ;
        deepest_ = ::open(templ, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        for (int i = 0; i < depth && deepest_ >= 0; ++i) {
            ::mkdirat(deepest_, "d", 0755);
            const int next = ::openat(deepest_, "d", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
            ::close(deepest_);
            deepest_ = next;
        }
        if (deepest_ >= 0) ::close(::openat(deepest_, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    ~DeepFile() {
        if (deepest_ >= 0) {
            ::unlinkat(deepest_, "file", 0);
            ::close(deepest_);
        }
        if (top_.empty()) return;
        // Down the chain again, each folder held, then up removing each: as many descriptors as folders.
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> chain{::open(top_.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC)};
        while (chain.back() >= 0 && static_cast<int>(chain.size()) <= depth_) {
            chain.push_back(::openat(chain.back(), "d", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        }
        if (chain.back() < 0) chain.pop_back();
        for (std::size_t i = chain.size(); i-- > 0;) {
            if (i + 1 < chain.size() || static_cast<int>(i) < depth_) ::unlinkat(chain[i], "d", AT_REMOVEDIR);
            ::close(chain[i]);
        }
        ::rmdir(top_.c_str());
    }
    DeepFile(const DeepFile &) = delete;
    DeepFile &operator=(const DeepFile &) = delete;
    bool made() const { return deepest_ >= 0; }
    int deepest() const { return deepest_; }

private:
    int depth_;
    std::string top_;
    int deepest_ = -1;
};

// One user's crowd: a process of `uid` holding `descriptors` descriptors of the deep file, keeping `queued`
// connections, each sending a ping and replaced as soon as the helper answers or closes it.
class Crowd {
public:
    Crowd(uid_t uid, const std::string &path, int deepFolder, int descriptors, int queued) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        child_ = std::make_unique<testing::ForkedChild>([&] {
            // Beside what it inherits from this process.
            const rlim_t room = static_cast<rlim_t>(descriptors + queued + 256);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || !testing::becomeUid(uid)) ::_exit(2);
            for (int i = 0; i < descriptors; ++i) {
                if (::openat(deepFolder, "file", O_RDONLY | O_CLOEXEC) < 0) ::_exit(3);
            }
            const std::string frame = pingFrame();
            const auto open = [&] {
                const int fd = testing::connectUnix(path);
                if (fd >= 0) (void)!::write(fd, frame.data(), frame.size());
                return fd;
            };
            std::vector<pollfd> connections(static_cast<std::size_t>(queued));
            for (pollfd &p : connections) p = {open(), POLLIN, 0};
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                if (::poll(connections.data(), connections.size(), 1000) < 0) continue;
                for (pollfd &p : connections) {
                    if (p.fd >= 0 && p.revents == 0) continue;
                    if (p.fd >= 0) ::close(p.fd);
                    p = {open(), POLLIN, 0};
                }
            }
        });
        ::close(ready[1]);
        char byte = 0;
        ready_ = ::read(ready[0], &byte, 1) == 1 && byte == 'r';
        ::close(ready[0]);
    }
    bool ready() const { return ready_; }

private:
    std::unique_ptr<testing::ForkedChild> child_;
    bool ready_ = false;
};

void BM_HelperPingsBesideACrowdWithDeepDescriptors(benchmark::State &state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root, to run the crowd and the newcomer as other users");
        return;
    }
    if (testing::helperTestbuildBinary() == nullptr) {
        state.SkipWithError("this build has no helper");
        return;
    }
    const int depth = smoke() ? 200 : 2000;
    const int descriptors = smoke() ? 300 : 4300;
    const int queued = smoke() ? 8 : 64;
    const DeepFile deep(depth);
    const LaunchedHelper helper(512, {"QLM_HELPER_TEST_WITHOUT_PIDFD=socket"});
    if (!deep.made() || !helper.started()) {
        state.SkipWithError("no deep file or no helper");
        return;
    }
    Pinger newcomer([] { return testing::becomeUid(kNewcomerUid); }, helper.path());
    // Before the crowds come.
    if (!helper.answers()) {
        state.SkipWithError("the helper does not answer");
        return;
    }
    std::vector<std::unique_ptr<Crowd>> crowds;
    for (int64_t i = 0; i < state.range(0); ++i) {
        crowds.push_back(std::make_unique<Crowd>(kFirstCrowdUid + static_cast<uid_t>(i), helper.path(), deep.deepest(),
                                                 descriptors, queued));
        if (!crowds.back()->ready()) {
            state.SkipWithError("a crowd could not open its descriptors and connections");
            return;
        }
    }
    std::vector<double> root, other;
    int unanswered = 0;
    for (auto _ : state) {
        for (auto *times : {&root, &other}) {
            double seconds = times == &root ? timedPing(helper.path()) : newcomer.ping();
            if (seconds < 0) {
                ++unanswered;
                seconds = -seconds - 1;
            }
            times->push_back(seconds);
        }
    }
    state.counters["rootMedianS"] = median(root);
    state.counters["rootMaxS"] = root.empty() ? 0 : *std::max_element(root.begin(), root.end());
    state.counters["newcomerMedianS"] = median(other);
    state.counters["newcomerMaxS"] = other.empty() ? 0 : *std::max_element(other.begin(), other.end());
    state.counters["unanswered"] = unanswered;
    state.counters["crowdDescriptors"] = descriptors;
    state.counters["crowdQueued"] = queued;
    state.counters["crowdUsers"] = static_cast<double>(crowds.size());
}
BENCHMARK(BM_HelperPingsBesideACrowdWithDeepDescriptors)
    ->ArgName("users")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
