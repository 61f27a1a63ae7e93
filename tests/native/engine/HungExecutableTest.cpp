// An executable on a file system that never answers. A FIFO stands for it: opening it for reading waits
// for a writer that does not come. Polls, the other processes' facts, the inspector's other answers and
// the shutdown must not wait for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ExecutableFileFacts.h"
#include "enumeration/ProcessEnumerator.h"
#include "introspection/ArgumentsQuery.h"
#include "introspection/ThreadQuery.h"
#include "platform/ExecutableLane.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"
#include "security/ElfHeader.h"
#include "security/SecurityQuery.h"

namespace quillmoor::native {
namespace {

using namespace std::chrono_literals;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::TempDir;

class StuckExecutable {
public:
    StuckExecutable() : path_(dir_.path() + "/stuck") { EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0); }
    ~StuckExecutable() {
        release();
        StallTolerantWorker::shared()->waitIdle(5'000'000'000u);
        ::close(writer_);
    }
    const std::string &path() const { return path_; }
    // From now on every open returns: a descriptor open for both ends is a writer that stays.
    void release() {
        if (writer_ < 0) writer_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

private:
    TempDir dir_;
    std::string path_;
    int writer_ = -1;
};

// Whether `work` ends within `limit`. A call that does not is left behind on its own thread.
bool endsWithin(std::chrono::milliseconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

const ProcessRecord &byPid(const std::vector<ProcessRecord> &records, int32_t pid) {
    for (const ProcessRecord &r : records) {
        if (r.pid == pid) return r;
    }
    throw std::out_of_range("no such pid");
}

// A folder on another device than the temporary folder: /dev/shm is a tmpfs of its own.
class OtherDeviceDir {
public:
    OtherDeviceDir() {
        char name[] = "/dev/shm/qlm-test-XXXXXX";
        if (::mkdtemp(name) != nullptr) path_ = name;
    }
    ~OtherDeviceDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

dev_t deviceOf(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST(HungExecutable, PollsKeepGoingAndOtherProcessesGetTheirFacts) {
    StuckExecutable stuck;
    // On another device: the stuck file holds back only the files of its own.
    OtherDeviceDir bins;
    if (bins.path().empty() || deviceOf(bins.path()) == deviceOf(stuck.path())) {
        GTEST_SKIP() << "no second device for the test";
    }
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init"});
    tree.addProcess(FakeProcess{.pid = 70, .comm = "stuck", .exe = stuck.path()});
    tree.addProcess(FakeProcess{.pid = 71, .comm = "stuck too", .exe = stuck.path()});
    tree.addProcess(FakeProcess{.pid = 72, .comm = "foreign", .exe = testing::writeElfFile(bins.path(), "foreign", EM_AARCH64)});

    auto worker = std::make_shared<StallTolerantWorker>(SystemClock::instance(),
                                                        StallTolerantWorker::Options{50'000'000u, 4});
    auto enumerator = std::make_shared<ProcessEnumerator>(
        tree.root(), nullptr, EnumeratorSettings{100, 4096, EM_X86_64},
        std::make_shared<WorkerExecutableFacts>(tree.root(), nullptr, EM_X86_64, worker));
    EngineDependencies deps;
    deps.enumerator = enumerator;
    EngineConfig config;
    config.network_enabled = false;
    config.gpu_enabled = false;
    auto engine = std::make_unique<ProcessTreeEngine>(config, std::move(deps));

    std::vector<ProcessRecord> records;
    const auto poll = [&] {
        return endsWithin(5s, [&] { records = engine->poll().value().snapshot.processes; });
    };
    ASSERT_TRUE(poll()) << "the first poll waited for the executable";
    ASSERT_EQ(records.size(), 4u);
    // The foreign program's flag comes on a later poll, though the queue's first file never answers.
    bool flagged = false;
    for (int i = 0; i < 250 && !flagged; ++i) {
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(poll()) << "poll " << i << " waited for the executable";
        ASSERT_EQ(records.size(), 4u);
        flagged = byPid(records, 72).flags == kFlagTranslated;
    }
    EXPECT_TRUE(flagged);
    EXPECT_EQ(byPid(records, 70).flags, 0u);  // not known yet
    EXPECT_EQ(byPid(records, 70).executable_path, stuck.path());
    EXPECT_LE(worker->threadCount(), 4u);

    EXPECT_TRUE(endsWithin(5s, [&] {
        engine.reset();
        enumerator.reset();
        worker.reset();
    })) << "the shutdown waited for the executable";
}

TEST(HungExecutable, TheInspectorsQueriesAnswerWithoutTheFile) {
    StuckExecutable stuck;
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 70, .comm = "stuck", .threads = 1, .argv = {"stuck", "--on"},
                                .exe = stuck.path()});
    tree.writeFile("70/task/70/stat", FakeProcTree::statLine(FakeProcess{.pid = 70, .comm = "stuck"}));
    static ExecutableFactsCache cache;  // outlives the job left waiting on the file
    const ProcFs procFs(tree.root());
    auto worker = std::make_shared<StallTolerantWorker>(SystemClock::instance(),
                                                        StallTolerantWorker::Options{50'000'000u, 4});

    SecurityResult security;
    EXPECT_TRUE(endsWithin(5s, [&] {
        security = SecurityQuery(procFs, cache, nullptr, "/nonexistent", worker, 200'000'000u).query(70);
    }));
    EXPECT_TRUE(security.state.isAvailable());
    EXPECT_EQ(security.info.signing_status, "unknown");
    EXPECT_EQ(security.info.architecture, buildArchitecture());

    TaskSummaryResult summary;
    EXPECT_TRUE(endsWithin(5s, [&] { summary = queryTaskSummary(procFs, 70, worker.get(), 200'000'000u); }));
    EXPECT_TRUE(summary.state.isAvailable());
    EXPECT_FALSE(summary.summary.translated);

    ArgumentsResult arguments;
    EXPECT_TRUE(endsWithin(5s, [&] { arguments = queryArguments(procFs, 70); }));
    EXPECT_EQ(arguments.text, "stuck --on");

    EXPECT_TRUE(endsWithin(5s, [&] { worker.reset(); }));
}

TEST(HungExecutable, TwentyStuckFilesOnOneDeviceHoldBackNoFileOnAnother) {
    // Twenty processes run files of one device that stopped answering, each under a name of its own
    // (link texts are their owner's choice); one more runs a foreign program on another device.
    TempDir stuckDir;
    OtherDeviceDir otherDir;
    if (otherDir.path().empty() || deviceOf(otherDir.path()) == deviceOf(stuckDir.path())) {
        GTEST_SKIP() << "no second device for the test";
    }
    constexpr int kStuck = 20;
    FakeProcTree tree;
    std::vector<std::string> fifos;
    for (int i = 0; i < kStuck; ++i) {
        fifos.push_back(stuckDir.path() + "/stuck-" + std::to_string(i));
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
        tree.addProcess(FakeProcess{.pid = 100 + i, .comm = "stuck", .exe = fifos.back()});
    }
    tree.addProcess(FakeProcess{.pid = 200, .comm = "foreign",
                                .exe = testing::writeElfFile(otherDir.path(), "foreign", EM_AARCH64)});
    static ExecutableFactsCache cache;  // outlives the job left waiting on the file
    const ProcFs procFs(tree.root());
    auto worker = std::make_shared<StallTolerantWorker>(SystemClock::instance(),
                                                        StallTolerantWorker::Options{.stallAfterNs = 50'000'000u});
    // The stuck files' queries give up soon; the foreign program's waits long enough that only a worker
    // that held it back behind the stuck files could make it give up. The files are released only once
    // everything is checked.
    const auto security = [&](int32_t pid, uint64_t fileWaitNs) {
        return SecurityQuery(procFs, cache, nullptr, "/nonexistent", worker, fileWaitNs).query(pid);
    };
    std::atomic<bool> released{false};

    std::vector<std::future<std::pair<SecurityResult, bool>>> stuck;
    for (int i = 0; i < kStuck; ++i) {
        stuck.push_back(std::async(std::launch::async, [&, i] {
            SecurityResult result = security(100 + i, 100'000'000u);
            return std::pair(result, released.load());
        }));
    }
    // Each is answered without the file, while the files still hang.
    for (int i = 0; i < kStuck; ++i) {
        ASSERT_EQ(stuck[i].wait_for(120s), std::future_status::ready) << i;
        const auto [result, afterRelease] = stuck[i].get();
        EXPECT_FALSE(afterRelease) << i;
        EXPECT_TRUE(result.state.isAvailable()) << i;
        EXPECT_EQ(result.info.signing_status, "unknown") << i;
    }
    // The other device's file is read as if nothing hung.
    const SecurityResult foreign = security(200, 60'000'000'000u);
    EXPECT_FALSE(released.load());
    EXPECT_TRUE(foreign.info.rosetta);
    EXPECT_EQ(foreign.info.architecture, "arm64 (emulated)");
    // A further job for the stuck device is refused at once rather than queued.
    const UniqueFd stuckProcess = procFs.openDir("100");
    const std::string stuckLane = executableLaneAt(stuckProcess.get());
    ASSERT_NE(stuckLane, kUnknownDeviceLane);
    EXPECT_FALSE(worker->post(stuckLane, [] {}));
    // One thread waits on the stuck device; the rest of the pool is the other devices'.
    EXPECT_LE(worker->threadCount(), StallTolerantWorker::Options{}.maxThreads + 1);

    released = true;
    for (const std::string &fifo : fifos) {
        // A writer that comes and goes lets a waiting open return; the read then finds the end.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(worker->waitIdle(60'000'000'000u));
    // It answered: the device is served again.
    EXPECT_TRUE(worker->post(stuckLane, [] {}));
    EXPECT_TRUE(endsWithin(60s, [&] { worker.reset(); }));
}

}  // namespace
}  // namespace quillmoor::native
