// An executable on a file system that never answers. A FIFO stands for it: opening it for reading waits
// for a writer that does not come. Polls, the other processes' facts, the inspector's other answers and
// the shutdown must not wait for it.
#include <gtest/gtest.h>

#include <chrono>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "FakeProcTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ExecutableFileFacts.h"
#include "enumeration/ProcessEnumerator.h"
#include "introspection/ArgumentsQuery.h"
#include "introspection/ThreadQuery.h"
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

TEST(HungExecutable, PollsKeepGoingAndOtherProcessesGetTheirFacts) {
    StuckExecutable stuck;
    TempDir bins;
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

}  // namespace
}  // namespace quillmoor::native
