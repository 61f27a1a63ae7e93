#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "gpu/DrmFdinfoScanner.h"
#include "gpu/GpuShareSampler.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::TempDir;

// What a poll hands the scanner: one record per pid, ascending, of sleeping single-threaded processes.
std::vector<ProcessRecord> recordsFor(std::initializer_list<int32_t> pids, uint64_t startTime = 1) {
    std::vector<ProcessRecord> records;
    for (const int32_t pid : pids) {
        ProcessRecord record;
        record.pid = pid;
        record.start_time_unix_ms = startTime;
        record.status = static_cast<uint32_t>(ProcessStatusCode::sleeping);
        record.thread_count = 1;
        records.push_back(record);
    }
    return records;
}

std::string fdinfo(const std::string &clientId, uint64_t renderNs, uint64_t videoNs = 0,
                   const std::string &pdev = "0000:00:02.0") {
    return "pos:\t0\nflags:\t02100002\nmnt_id:\t25\ndrm-driver:\ti915\ndrm-pdev:\t" + pdev +
           "\ndrm-client-id:\t" + clientId + "\ndrm-engine-render:\t" + std::to_string(renderNs) +
           " ns\ndrm-engine-video:\t" + std::to_string(videoNs) + " ns\ndrm-engine-capacity-video:\t2\n";
}

class DrmFdinfoScannerTest : public ::testing::Test {
protected:
    void addClient(int32_t pid, int fd, const std::string &info, const std::string &device = "/dev/dri/renderD128") {
        tree.symlink(std::to_string(pid) + "/fd/" + std::to_string(fd), device);
        tree.writeFile(std::to_string(pid) + "/fdinfo/" + std::to_string(fd), info);
    }

    FakeProcTree tree;
};

TEST_F(DrmFdinfoScannerTest, SumsEnginesOfEachClientOnce) {
    for (int32_t pid : {10, 20, 30, 40}) tree.addProcess(FakeProcess{.pid = pid});
    // Two clients of one process, one of them open twice (a dup): 1000 + 30 + 500.
    addClient(10, 3, fdinfo("7", 1000, 30));
    addClient(10, 4, fdinfo("7", 1000, 30));
    addClient(10, 5, fdinfo("8", 500), "/dev/dri/card0");
    // Process 20 holds client 7 too (inherited): it counts for process 10 only, 20 still gets an entry.
    addClient(20, 6, fdinfo("7", 1000, 30));
    // Same client id on another device is another client.
    addClient(20, 7, fdinfo("7", 9, 0, "0000:03:00.0"));
    // Not a DRM device, or a DRM file without statistics.
    tree.symlink("30/fd/3", "/dev/null");
    tree.writeFile("30/fdinfo/3", fdinfo("9", 777));
    addClient(40, 3, "pos:\t0\nflags:\t02\n");

    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    const auto records = recordsFor({10, 20, 30, 40});
    // The first reading of each client is its baseline.
    EXPECT_EQ(scanner.scanGpuNanosByPid(records), (GpuNanosByPid{{10, 0}, {20, 0}}));
    addClient(10, 3, fdinfo("7", 2000, 60));
    addClient(10, 4, fdinfo("7", 2000, 60));
    addClient(10, 5, fdinfo("8", 1000), "/dev/dri/card0");
    addClient(20, 6, fdinfo("7", 2000, 60));
    addClient(20, 7, fdinfo("7", 18, 0, "0000:03:00.0"));
    tree.writeFile("30/fdinfo/3", fdinfo("9", 1554));
    const auto scan = scanner.scanGpuNanosByPid(records);
    ASSERT_TRUE(scan);
    EXPECT_EQ(*scan, (GpuNanosByPid{{10, 1530}, {20, 9}}));
}

TEST_F(DrmFdinfoScannerTest, NoClientIsAnEmptyReadableResultAndNoProcIsNone) {
    tree.addProcess(FakeProcess{.pid = 1, .ppid = 0});
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    EXPECT_EQ(scanner.scanGpuNanosByPid(recordsFor({1})), GpuNanosByPid{});

    DrmFdinfoScanner none{ProcFs(tree.root() + "/does-not-exist")};
    EXPECT_FALSE(none.scanGpuNanosByPid(recordsFor({1})));
}

// Scans until `pid` shows a client; returns the scans that took, or `limit` + 1.
uint64_t scansUntilFound(DrmFdinfoScanner &scanner, const std::vector<ProcessRecord> &records, int32_t pid,
                         uint64_t limit) {
    uint64_t scans = 1;
    while (scanner.scanGpuNanosByPid(records)->count(pid) == 0 && scans <= limit) {
        ++scans;
    }
    return scans;
}

TEST_F(DrmFdinfoScannerTest, WalksDescriptorsOnlyWhereANewClientCanBeAndReadsKnownClientsEveryScan) {
    std::vector<FakeProcess> processes;
    for (int32_t pid : {10, 11, 12}) {
        processes.push_back(FakeProcess{.pid = pid, .schedstatRuntimeNs = 1000, .schedstatTurns = 5});
        tree.addProcess(processes.back());
    }
    tree.symlink("10/fd/0", "/dev/null");
    addClient(10, 3, fdinfo("1", 100));
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    const auto records = recordsFor({10, 11, 12});
    EXPECT_EQ(scanner.scanGpuNanosByPid(records), (GpuNanosByPid{{10, 0}}));
    EXPECT_EQ(scanner.walkCount(), 3u);  // every process on the first scan that sees it

    // Growth of a known client shows on every scan; processes that have not run are not walked again.
    addClient(10, 3, fdinfo("1", 250));
    EXPECT_EQ(scanner.scanGpuNanosByPid(records)->at(10), 150u);
    for (uint64_t scan = 0; scan < 2 * DrmFdinfoScanner::kUnknownRewalkScans; ++scan) {
        scanner.scanGpuNanosByPid(records);
    }
    EXPECT_EQ(scanner.walkCount(), 3u);

    // A process that ran and opened a device is found within kRewalkScans scans, one whose runs are
    // not known within kUnknownRewalkScans.
    addClient(11, 5, fdinfo("2", 40));
    processes[1].schedstatTurns = 6;
    tree.addProcess(processes[1]);
    EXPECT_LE(scansUntilFound(scanner, records, 11, DrmFdinfoScanner::kRewalkScans), DrmFdinfoScanner::kRewalkScans);
    addClient(12, 5, fdinfo("3", 40));
    processes[2].schedstatTurns = 0;
    tree.addProcess(processes[2]);
    EXPECT_LE(scansUntilFound(scanner, records, 12, DrmFdinfoScanner::kUnknownRewalkScans),
              DrmFdinfoScanner::kUnknownRewalkScans);

    // A new process, or a pid reused by one, is walked on its first scan.
    tree.addProcess(FakeProcess{.pid = 13});
    addClient(13, 4, fdinfo("4", 7));
    EXPECT_EQ(scanner.scanGpuNanosByPid(recordsFor({10, 11, 13}))->count(13), 1u);
    tree.remove("13/fd/4");
    addClient(13, 6, fdinfo("5", 9));
    EXPECT_EQ(scanner.scanGpuNanosByPid(recordsFor({13}, 2))->count(13), 1u);
    addClient(13, 6, fdinfo("5", 19));
    EXPECT_EQ(scanner.scanGpuNanosByPid(recordsFor({13}, 2))->at(13), 10u);

    // A closed client stops counting at once; what it had used stays in the total, so the total never
    // goes down while the process lives.
    tree.remove("13/fd/6");
    tree.remove("13/fdinfo/6");
    EXPECT_EQ(scanner.scanGpuNanosByPid(recordsFor({13}, 2))->at(13), 10u);
}

// A process that ran since its last walk is walked again within kRewalkScans scans, whatever told that
// it ran: its main thread's turns, its CPU time (any thread's), or being seen running. Where nothing
// moved and the turns do not stand for the whole process, the slow schedule finds the client.
TEST_F(DrmFdinfoScannerTest, FindsAClientOfAProcessThatRanWithinAFewScans) {
    struct Case {
        const char *what;
        bool schedstat;
        void (*run)(ProcessRecord &, FakeProcess &);
        uint64_t within;
    };
    constexpr uint64_t soon = DrmFdinfoScanner::kRewalkScans;
    constexpr uint64_t late = DrmFdinfoScanner::kUnknownRewalkScans;
    const std::vector<Case> cases = {
        {"its main thread ran", true, [](ProcessRecord &, FakeProcess &p) { p.schedstatTurns += 1; }, soon},
        {"another thread ran", true,
         [](ProcessRecord &r, FakeProcess &) {
             r.thread_count = 3;
             r.cpu_time_ns += 10'000'000;
         },
         soon},
        {"running at the poll", true,
         [](ProcessRecord &r, FakeProcess &) { r.status = static_cast<uint32_t>(ProcessStatusCode::running); }, soon},
        {"ran, no schedstat", false, [](ProcessRecord &r, FakeProcess &) { r.cpu_time_ns += 10'000'000; }, soon},
        {"another thread ran too briefly to count", true, [](ProcessRecord &r, FakeProcess &) { r.thread_count = 3; },
         late},
        {"no schedstat", false, [](ProcessRecord &, FakeProcess &) {}, late},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcTree own;
        FakeProcess p{.pid = 21, .schedstatTurns = 5};
        if (c.schedstat) p.schedstatRuntimeNs = 1000;
        auto records = recordsFor({21});
        records[0].cpu_time_ns = 50'000'000;
        own.addProcess(p);
        DrmFdinfoScanner scanner{ProcFs(own.root())};
        scanner.scanGpuNanosByPid(records);
        // Scans on which it did not run leave it alone.
        for (uint64_t scan = 0; scan < 2 * soon; ++scan) scanner.scanGpuNanosByPid(records);
        const uint64_t walks = scanner.walkCount();
        c.run(records[0], p);
        own.addProcess(p);
        own.symlink("21/fd/4", "/dev/dri/renderD128");
        own.writeFile("21/fdinfo/4", fdinfo("1", 40));
        EXPECT_LE(scansUntilFound(scanner, records, 21, c.within), c.within);
        EXPECT_GT(scanner.walkCount(), walks);
    }
}

// Kernel threads are told by the kernel's mark, not by their parent: inside a pid namespace pid 2 is an
// ordinary process, and its children may well draw.
TEST_F(DrmFdinfoScannerTest, PassesOverKernelThreadsOnlyByTheirMark) {
    tree.addProcess(FakeProcess{.pid = 2, .ppid = 1});
    tree.addProcess(FakeProcess{.pid = 30, .ppid = 2});
    tree.addProcess(FakeProcess{.pid = 31, .ppid = 0});
    addClient(2, 3, fdinfo("1", 10));
    addClient(30, 3, fdinfo("2", 10));
    addClient(31, 3, fdinfo("3", 10));
    auto records = recordsFor({2, 30, 31});
    records[0].ppid = 1;
    records[1].ppid = 2;
    records[2].kernel_thread = true;
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    EXPECT_EQ(scanner.scanGpuNanosByPid(records), (GpuNanosByPid{{2, 0}, {30, 0}}));
    EXPECT_EQ(scanner.walkCount(), 2u);
}

// A client found some scans after it was opened has used GPU time before: that time is its baseline,
// never a share. At 10 % busy, the shares are 10 % from the scan after it was found, never a burst.
TEST_F(DrmFdinfoScannerTest, AClientFoundLateStartsFromItsFirstReading) {
    constexpr uint64_t kSecond = 1'000'000'000u;
    tree.addProcess(FakeProcess{.pid = 40, .schedstatRuntimeNs = 1000, .schedstatTurns = 5});
    DrmFdinfoScanner scanner{ProcFs(tree.root())};
    quillmoor::testing::FakeClock clock;
    GpuShareSampler sampler(scanner, clock, 1000);
    auto records = recordsFor({40});
    records[0].cpu_time_ns = 1'000'000'000;
    uint64_t busy = 37 * kSecond;  // what the client used before this program first saw it
    std::vector<double> shares;
    for (uint64_t poll = 1; poll <= 12; ++poll) {
        if (poll == 3) addClient(40, 7, fdinfo("9", busy));  // opened after the process's first scan
        if (poll >= 3) {
            busy += kSecond / 10;
            tree.writeFile("40/fdinfo/7", fdinfo("9", busy));
            records[0].cpu_time_ns += 20'000'000;  // it runs to keep the GPU busy
            tree.writeFile("40/schedstat", "1000 0 " + std::to_string(5 + poll) + "\n");
        }
        clock.advance(kSecond);
        sampler.apply(records, poll);
        shares.push_back(records[0].gpu_percent);
    }
    const uint64_t found = DrmFdinfoScanner::kRewalkScans + 3;
    for (size_t i = 0; i < shares.size(); ++i) {
        if (i + 1 > found) {
            EXPECT_NEAR(shares[i], 10.0, 1e-9) << "poll " << i + 1;
        } else {
            EXPECT_TRUE(shares[i] == 0.0 || std::abs(shares[i] - 10.0) < 1e-9) << "poll " << i + 1 << ": " << shares[i];
        }
    }
}

TEST(DrmDevices, AvailableOnlyWithARenderOrCardNode) {
    struct Case {
        std::vector<std::string> nodes;
        bool available;
    };
    const Case cases[] = {{{}, false}, {{"by-path"}, false}, {{"renderD128"}, true}, {{"by-path", "card1"}, true}};
    FakeProcTree tree;
    for (const Case &c : cases) {
        TempDir dev;
        for (const std::string &node : c.nodes) ::mkdir((dev.path() + "/" + node).c_str(), 0700);
        DrmFdinfoScanner scanner{ProcFs(tree.root()), dev.path()};
        EXPECT_EQ(scanner.available(), c.available) << ::testing::PrintToString(c.nodes);
    }
    EXPECT_FALSE(DrmFdinfoScanner(ProcFs(tree.root()), tree.root() + "/no-dev").available());
    // A render node is no use without a /proc to read the clients from.
    TempDir dev;
    ASSERT_EQ(::mkdir((dev.path() + "/renderD128").c_str(), 0700), 0);
    EXPECT_FALSE(DrmFdinfoScanner(ProcFs(tree.root() + "/no-proc"), dev.path()).available());
}

TEST(DrmClientUsage, ReadsOnlyEngineTimesInNanoseconds) {
    struct Case {
        std::string text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"drm-driver: x\ndrm-engine-gfx: 12 ns\ndrm-engine-compute:\t3 ns\n", 15},
        {"drm-driver: x\ndrm-engine-gfx: 12 ms\ndrm-engine-capacity-gfx: 4\ndrm-cycles-gfx: 99\n", 0},
        {"drm-driver: x\ndrm-engine-gfx: 18446744073709551615 ns\ndrm-engine-b: 5 ns\n", UINT64_MAX},
        {"drm-driver: x\ndrm-engine-gfx: -4 ns\ndrm-engine-b: ns\n", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(DrmClientUsage::parse(c.text).engineNanos, c.expected) << c.text;
    EXPECT_FALSE(DrmClientUsage::parse("pos: 0\n").isDrmClient);
}

}  // namespace
}  // namespace quillmoor::native
