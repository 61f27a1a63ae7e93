// A process whose root folder is a file system that answers everybody but this program (a FUSE mount it
// chrooted into, while it runs an installed program): the poll, the inspector's security answers and the
// file worker's lane of the installed programs go on for everybody else, on the live /proc.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "FakeClock.h"
#include "FixtureXdgTree.h"
#include "ForkedChild.h"
#include "FuseRootedProcess.h"
#include "enumeration/ExecutableFileFacts.h"
#include "enumeration/ProcessEnumerator.h"
#include "icons/DesktopEntryIndex.h"
#include "platform/StallTolerantWorker.h"
#include "platform/SystemFacts.h"
#include "security/SecurityQuery.h"

namespace quillmoor::native {
namespace {

using namespace std::chrono_literals;
using quillmoor::testing::FakeClock;
using quillmoor::testing::FixtureXdgTree;
using quillmoor::testing::ForkedChild;
using quillmoor::testing::FuseRootedProcess;

// Whether `done` holds within a generous bound: a bound for a regression that never gets there, not a pace.
bool eventually(const std::function<bool()> &done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

std::string appPathOf(ProcessEnumerator &enumerator, pid_t pid) {
    auto records = enumerator.enumerate();
    if (!records.ok()) return "poll failed";
    for (const ProcessRecord &record : records.value()) {
        if (record.pid == pid) return record.app_bundle_path;
    }
    return "not listed";
}

TEST(StalledRoot, NeitherThePollNorTheInstalledProgramsLaneWaitsForAProcessRootedInIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    const FixtureXdgTree xdg;
    const std::string sleepEntry = xdg.addEntry("org.example.Sleep.desktop", "Exec=/usr/bin/sleep\n");
    // What the worker's jobs use outlives them: the job waiting on the mount ends only once the mount
    // does, below.
    FakeClock clock;
    std::optional<FuseRootedProcess> rooted(std::in_place, FuseRootedProcess::Mount::hostAllowOther, 0);
    if (!rooted->error().empty()) GTEST_SKIP() << "no FUSE-rooted process here: " << rooted->error();
    rooted->server().stopAnsweringProcess(::getpid());

    auto worker = std::make_shared<StallTolerantWorker>(
        clock, StallTolerantWorker::Options{.reservedLanes = StallTolerantWorker::installedProgramsLanes()});
    auto index = std::make_shared<DesktopEntryIndex>(xdg.dirs(), clock);
    ProcessEnumerator enumerator("/proc", index, EnumeratorSettings::forThisSystem(),
                                 std::make_shared<WorkerExecutableFacts>("/proc", index, hostElfMachine(), worker));
    // The poll meets it and asks for its facts; whatever waits for its root waits on a lane of that
    // mount's own.
    ASSERT_TRUE(enumerator.enumerate().ok());
    ASSERT_TRUE(eventually([&] { return rooted->server().heldOpens() > 0; })) << "nothing looked below its root";
    clock.advance(StallTolerantWorker::Options{}.stallAfterNs + 1);
    worker->checkStalls();
    // The jump overran every job then under way, not only the one held below the root. Those of other
    // processes return soon; until they have, their owner's jobs on the installed programs' lane (root's,
    // and so the sleeper's below) are refused there, and a refused request is not asked again.
    const auto ownParty = static_cast<StallTolerantWorker::Party>(::geteuid());
    for (const std::string &lane : StallTolerantWorker::installedProgramsLanes()) {
        ASSERT_TRUE(eventually([&] { return worker->runWithin(lane, [] {}, UINT64_MAX, ownParty); }))
            << "the installed programs' lane " << lane << " never served root again";
    }

    // A program started now, from the device of the installed programs, gets its entry on a later poll.
    const ForkedChild sleeper([] {
        char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
        ::execv("/usr/bin/sleep", argv);
    });
    EXPECT_TRUE(eventually([&] { return appPathOf(enumerator, sleeper.pid()) == sleepEntry; }));

    // The inspector's security answer of it is whole, and the fake clock never runs out its wait: the
    // answer comes only when its jobs ran.
    const ProcFs procFs("/proc");
    const SecurityQuery query(procFs, ExecutableFactsCache::shared(), index.get(), "/sys/fs/selinux/enforce", worker,
                              SecurityQuery::kFileWaitNs, FlatpakAppSource::rootFolder);
    const SecurityResult sleep = query.query(sleeper.pid());
    EXPECT_TRUE(sleep.state.isAvailable());
    EXPECT_EQ(sleep.info.bundle_id, "org.example.Sleep");
    EXPECT_NE(sleep.info.signing_status, "unknown");
    EXPECT_GT(rooted->server().heldOpens(), 0) << "the root's file system was not holding anything back meanwhile";

    // Its end lets the waiting job fail, which is waited for before the clock goes.
    rooted.reset();
    EXPECT_TRUE(worker->waitIdle(UINT64_MAX));
}

}  // namespace
}  // namespace quillmoor::native
