// The network tool's costly step, the walk of every process's fd links, on the live /proc and on a
// fake /proc of 2,000 processes; and the parser the sampler runs on the tool's output.
#include <benchmark/benchmark.h>

#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unordered_set>
#include <vector>

#include "FakeProcTree.h"
#include "network/NetstatStreamParser.h"
#include "network/SocketOwnerIndex.h"
#include "platform/SockDiag.h"

namespace {

using namespace quillmoor::native;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

void BM_SocketOwnerWalkLiveProc(benchmark::State &state) {
    std::vector<InetSocket> sockets;
    std::unordered_set<uint64_t> wanted;
    for (int family : {AF_INET, AF_INET6}) {
        if (dumpInetSockets(IPPROTO_TCP, family, true, sockets) == 0) {
            for (const InetSocket &socket : sockets) wanted.insert(socket.inode);
        }
    }
    wanted.insert(1);  // never held: the walk always runs to the end
    ProcFs proc("/proc");
    SocketOwnerIndex index(proc);
    for (auto _ : state) {
        index.rebuild(wanted);
    }
}
BENCHMARK(BM_SocketOwnerWalkLiveProc)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 processes with eight descriptors each, one of them a socket (inode 100000 + pid).
std::unique_ptr<FakeProcTree> socketHoldersTree() {
    auto t = std::make_unique<FakeProcTree>();
    for (int32_t pid = 1; pid <= 2000; ++pid) {
        t->addProcess(FakeProcess{.pid = pid, .ppid = pid / 8, .starttimeTicks = static_cast<uint64_t>(pid)});
        const std::string fd = std::to_string(pid) + "/fd/";
        for (int n = 0; n < 7; ++n) t->symlink(fd + std::to_string(n), "/usr/lib/libfoo.so." + std::to_string(n));
        t->symlink(fd + "7", "socket:[" + std::to_string(100000 + pid) + "]");
    }
    return t;
}

void BM_SocketOwnerWalkFakeProc2000(benchmark::State &state) {
    static const std::unique_ptr<FakeProcTree> tree = socketHoldersTree();
    std::unordered_set<uint64_t> wanted;
    for (int32_t pid = 1; pid <= 2000; pid += 20) wanted.insert(100000u + static_cast<uint64_t>(pid));
    ProcFs proc(tree->root());
    SocketOwnerIndex index(proc);
    for (auto _ : state) {
        index.rebuild(wanted);
    }
}
BENCHMARK(BM_SocketOwnerWalkFakeProc2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One interval of the network tool in which a socket of a recently started process appears (or
// closes) among 2,000 processes whose sockets are known.
void BM_SocketOwnerRefreshNewSocketFakeProc2000(benchmark::State &state) {
    static const std::unique_ptr<FakeProcTree> tree = socketHoldersTree();
    std::unordered_set<uint64_t> known;
    for (int32_t pid = 1; pid <= 2000; pid += 20) known.insert(100000u + static_cast<uint64_t>(pid));
    std::unordered_set<uint64_t> withNew = known;
    withNew.insert(100000u + 1990u);
    ProcFs proc(tree->root());
    SocketOwnerIndex index(proc);
    index.refresh(known);
    bool appear = true;
    for (auto _ : state) {
        index.refresh(appear ? withNew : known);
        appear = !appear;
    }
}
BENCHMARK(BM_SocketOwnerRefreshNewSocketFakeProc2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseNetstatBlock2000(benchmark::State &state) {
    std::vector<std::string> lines = {",bytes_in,bytes_out,"};
    for (int pid = 1; pid <= 2000; ++pid) {
        lines.push_back("worker-" + std::to_string(pid) + "." + std::to_string(pid) + ",123456789,987654321,");
    }
    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    for (auto _ : state) {
        for (const std::string &line : lines) parser.feed(line, 1, completed);
        benchmark::DoNotOptimize(completed);
    }
}
BENCHMARK(BM_ParseNetstatBlock2000)->Unit(benchmark::kMicrosecond);

}  // namespace
