// The open-files query of a process that holds POSIX locks: 16 files, each with 0 or 10,000 byte-range
// locks of its own (a few hundred in the test suite's smoke run, which must not load the machine's lock
// table for the tests beside it). The query's cost should not grow with the locks, which nothing it shows
// depends on. The counter is the locks the child holds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "FakeProcTree.h"
#include "introspection/FileDescriptorQuery.h"

namespace quillmoor::native {
namespace {

constexpr int kFiles = 16;

// A child holding `kFiles` files of a temporary folder open, each with `locksPerFile` write locks on
// bytes 0, 2, 4…, which the kernel keeps apart as it would merge adjacent ones. Killed at the end.
class LockHoldingChild {
public:
    explicit LockHoldingChild(int locksPerFile) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            int held = 0;
            for (int file = 0; file < kFiles; ++file) {
                const std::string path = dir_.path() + "/locked-" + std::to_string(file);
                const int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0600);
                for (int i = 0; fd >= 0 && i < locksPerFile; ++i) {
                    struct flock lock {};
                    lock.l_type = F_WRLCK;
                    lock.l_whence = SEEK_SET;
                    lock.l_start = 2 * static_cast<off_t>(i);
                    lock.l_len = 1;
                    if (::fcntl(fd, F_SETLK, &lock) == 0) ++held;
                }
            }
            (void)!::write(ready[1], &held, sizeof held);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        if (pid_ > 0 && ::read(ready[0], &held_, sizeof held_) != sizeof held_) held_ = 0;
        ::close(ready[0]);
    }
    ~LockHoldingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LockHoldingChild(const LockHoldingChild &) = delete;
    LockHoldingChild &operator=(const LockHoldingChild &) = delete;
    int32_t pid() const { return pid_; }
    int held() const { return held_; }

private:
    quillmoor::testing::TempDir dir_;
    pid_t pid_ = -1;
    int held_ = 0;
};

void BM_FileDescriptorQueryOfAChildHoldingLockedFiles(benchmark::State &state) {
    const int wanted = static_cast<int>(state.range(0));
    const LockHoldingChild child(std::getenv("QLM_BENCH_SMOKE") != nullptr && wanted > 0 ? 200 : wanted);
    ProcFs procFs;
    KernelSocketTableSource sockets;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queryFileDescriptors(procFs, sockets, child.pid()));
    }
    state.counters["locks"] = child.held();
}
BENCHMARK(BM_FileDescriptorQueryOfAChildHoldingLockedFiles)
    ->ArgName("locksPerFile")
    ->Arg(0)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmoor::native
