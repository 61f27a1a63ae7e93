// The identity "Copy Package Identity" gives a running process: of the file it runs, credited to a package only
// when that is the installed file, and never "none" merely because the file was slow to answer.
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <map>

#include "BoundOverProgram.h"
#include "Control/ProcessTreeActionPolicy.h"
#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "Inspection/InspectorTexts.h"
#include "Inspection/ProcessStartTimeReader.h"
#include "Inspection/SigningIdentityCache.h"
#include "platform/StallTolerantWorker.h"

namespace quillmoor::core {
namespace {

using Lookup = ProcessSigningSummary::Lookup;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::TempDir;

// The cache's jobs, run when the test says.
struct QueuedJobs {
    std::deque<std::function<void()>> jobs;
    SigningIdentityCache::Scheduler scheduler() {
        return [this](const QString &, std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    size_t runAll() {
        const size_t count = jobs.size();
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        return count;
    }
};

bool sameFile(const std::string &a, const std::string &b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

ProcessActionContext liveTree() { return {}; }
ProcessActionContext browsedSnapshot() {
    ProcessActionContext context;
    context.isBrowsingSnapshot = true;
    return context;
}

const ProcessActionItemState kOffered = ProcessActionItemState::makeEnabled();
ProcessActionItemState noIdentity() {
    return ProcessActionItemState::disabled(inspectorText("processMenu.disabled.noSigningIdentity"));
}

// Processes named by the same packaged path: the one that runs the installed file is credited with its
// package; one that runs a copy of it (bound over that path in a mount namespace of its own, as its exe link
// shows) is credited with none, and so is a pid that no longer names the process asked about.
TEST(ProcessSigningIdentity, AProcessIsCreditedOnlyForTheInstalledFileItRuns) {
    TempDir files;
    const std::string installed = files.path() + "/tool";
    const std::string copy = files.path() + "/copy";
    for (const std::string &file : {installed, copy}) {
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("the same bytes");
    }
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 100, .exe = installed});
    tree.addProcess(FakeProcess{.pid = 200, .exe = copy});
    tree.addProcess(FakeProcess{.pid = 300, .exe = installed});
    const std::map<int32_t, uint64_t> startTimes{{100, 1'000'000}, {200, 2'000'000}, {300, 3'900'000}};
    const QString procRoot = QString::fromStdString(tree.root());

    // A package database that installed `installed` only: it speaks for that very file, whoever names it.
    std::vector<int32_t> readFor;
    uint64_t now = 1;
    QueuedJobs queue;
    SigningIdentityCache cache(
        [&](const QString &path, int32_t pid) -> Lookup {
            readFor.push_back(pid);
            const std::string file = pid > 0 ? tree.root() + "/" + std::to_string(pid) + "/exe" : path.toStdString();
            if (path.toStdString() == installed && sameFile(file, installed)) return Lookup(QStringLiteral("tool 1.0-1"));
            return Lookup();
        },
        queue.scheduler(), [&] { return now; }, SigningIdentityCache::statKey,
        SigningIdentityCache::runningFileKeys(procRoot, [&](int32_t pid) -> std::optional<uint64_t> {
            const auto found = startTimes.find(pid);
            return found == startTimes.end() ? std::nullopt : std::optional(found->second);
        }));
    const ProcessTreeActionPolicy::Environment env = ProcessTreeActionPolicy::Environment::over(cache);
    const QString path = QString::fromStdString(installed);

    const struct Case {
        const char *name;
        ProcessIdentity process;
        std::optional<QString> identity;
        bool read;  // whether the package database was asked
    } cases[] = {
        {"runs the installed file", {100, 1'000'000}, QStringLiteral("tool 1.0-1"), true},
        {"runs a copy under the packaged name", {200, 2'000'000}, std::nullopt, true},
        {"its pid now names another process", {300, 3'000'000}, std::nullopt, false},
        {"gone", {400, 4'000'000}, std::nullopt, false},
    };
    for (const Case &c : cases) {
        readFor.clear();
        EXPECT_EQ(cache.signingIdentity(c.process, path), std::nullopt) << c.name << ": not known yet";
        EXPECT_TRUE(cache.isPending(c.process, path)) << c.name;
        EXPECT_EQ(queue.runAll(), 1u) << c.name;
        EXPECT_EQ(cache.signingIdentity(c.process, path), c.identity) << c.name;
        EXPECT_FALSE(cache.isPending(c.process, path)) << c.name;
        EXPECT_EQ(readFor, c.read ? std::vector<int32_t>{c.process.pid} : std::vector<int32_t>{}) << c.name;

        // A live row is offered the copy only with an identity; a snapshot's row (no running process) is
        // answered for the file at its path as this program sees it, the installed one.
        const ProcessSummary row = ProcessSummary::make({.identity = c.process, .executablePath = path});
        EXPECT_EQ(ProcessTreeActionPolicy::availability(row, liveTree(), env).copySigningIdentity,
                  c.identity ? kOffered : noIdentity())
            << c.name;
        EXPECT_EQ(env.signingIdentity(row, liveTree()), c.identity) << c.name;
        queue.runAll();
        EXPECT_EQ(env.signingIdentity(row, browsedSnapshot()), QStringLiteral("tool 1.0-1")) << c.name;
    }

    // The process runs another file now (it ran the installed one by exec): read again, for that file.
    tree.symlink("200/exe", installed);
    now += SigningIdentityCache::kRecheckAfterNs;
    cache.signingIdentity({200, 2'000'000}, path);
    readFor.clear();
    EXPECT_EQ(queue.runAll(), 1u);
    EXPECT_EQ(readFor, std::vector<int32_t>{200});
    EXPECT_EQ(cache.signingIdentity({200, 2'000'000}, path), QStringLiteral("tool 1.0-1"));
}

// The first look at a file may outlast the reader's wait (a cold package database on a loaded machine). That is
// no answer: nothing is kept, the copy stays offered, and the next ask one recheck interval on reads again, but
// no sooner (a file that never answers is not asked over and over). An answer of "none" is kept like any other.
TEST(ProcessSigningIdentity, ALookTheFileDidNotAnswerInTimeIsAskedAgainLater) {
    const ProcessIdentity sleeper{4242, 7'000'000};
    const QString path = QStringLiteral("/usr/bin/sleep");
    std::deque<Lookup> answers;
    int reads = 0;
    int told = 0;
    uint64_t now = 1;
    QueuedJobs queue;
    SigningIdentityCache cache(
        [&](const QString &, int32_t pid) {
            EXPECT_GT(pid, 0);  // asked about the process, not the path
            ++reads;
            Lookup next = answers.front();
            answers.pop_front();
            return next;
        },
        queue.scheduler(), [&] { return now; }, SigningIdentityCache::statKey,
        [](const ProcessIdentity &) { return SigningIdentityCache::FileKey{8, 9, 10, 11}; });
    cache.setAnswerListener([&](const QString &) { ++told; });
    ProcessTreeActionPolicy::Environment env = ProcessTreeActionPolicy::Environment::over(cache);
    env.revealable = [](const ProcessSummary &) { return true; };  // only the process is looked at here
    const ProcessSummary row = ProcessSummary::make({.identity = sleeper, .executablePath = path});
    const auto copyItem = [&] { return ProcessTreeActionPolicy::availability(row, liveTree(), env).copySigningIdentity; };

    answers = {Lookup::unanswered(), Lookup::unanswered(), Lookup(QStringLiteral("coreutils 9.1-1"))};
    EXPECT_EQ(cache.signingIdentity(sleeper, path), std::nullopt);
    queue.runAll();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(cache.signingIdentity(sleeper, path), std::nullopt);
    EXPECT_TRUE(cache.isPending(sleeper, path));  // not known, which is not "none"
    EXPECT_EQ(copyItem(), kOffered);
    EXPECT_EQ(told, 0);  // nothing was found to tell

    const struct Step {
        const char *what;
        uint64_t later;
        size_t looks;
        int readsAfter;
        std::optional<QString> identity;
    } steps[] = {
        {"asked again at once: no second look", 0, 0, 1, std::nullopt},
        {"just short of the recheck interval", SigningIdentityCache::kRecheckAfterNs - 1, 0, 1, std::nullopt},
        {"at the interval: read again, still no answer", 1, 1, 2, std::nullopt},
        {"again at once", 0, 0, 2, std::nullopt},
        {"an interval on: answered", SigningIdentityCache::kRecheckAfterNs, 1, 3, QStringLiteral("coreutils 9.1-1")},
        {"an interval on: the same file, kept", SigningIdentityCache::kRecheckAfterNs, 1, 3,
         QStringLiteral("coreutils 9.1-1")},
    };
    for (const Step &step : steps) {
        now += step.later;
        cache.signingIdentity(sleeper, path);
        EXPECT_EQ(queue.runAll(), step.looks) << step.what;
        EXPECT_EQ(reads, step.readsAfter) << step.what;
        EXPECT_EQ(cache.signingIdentity(sleeper, path), step.identity) << step.what;
        EXPECT_EQ(copyItem(), kOffered) << step.what;
    }
    EXPECT_FALSE(cache.isPending(sleeper, path));
    EXPECT_EQ(told, 2);  // the answer, and the recheck that found the file unchanged

    // A file that answers "no package" is answered: kept, and the copy is not offered.
    const ProcessIdentity other{4343, 8'000'000};
    const ProcessSummary otherRow = ProcessSummary::make({.identity = other, .executablePath = path});
    answers = {Lookup()};
    cache.signingIdentity(other, path);
    queue.runAll();
    now += SigningIdentityCache::kRecheckAfterNs;
    cache.signingIdentity(other, path);
    queue.runAll();
    EXPECT_EQ(reads, 4);
    EXPECT_FALSE(cache.isPending(other, path));
    EXPECT_EQ(ProcessTreeActionPolicy::availability(otherRow, liveTree(), env).copySigningIdentity, noIdentity());
}

// A byte-identical copy of /usr/bin/sleep bound over that path in a mount namespace of its own: the program's
// own cache, over the package database and /proc, credits coreutils to an ordinary sleep and to no package
// for the copy.
TEST(ProcessSigningIdentityLive, ACopyBoundOverAPackagedProgramIsCreditedToNoPackage) {
    constexpr const char *kPackaged = "/usr/bin/sleep";
    if (!QFile::exists(QStringLiteral("/var/lib/dpkg/info/coreutils.list"))) {
        GTEST_SKIP() << "no Debian package database here";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace needs root to create";
    }
    TempDir dir;
    const std::string copy = dir.path() + "/sleep";
    std::filesystem::copy_file(kPackaged, copy);
    const quillmoor::testing::BoundOverProgram impostor(copy, kPackaged);
    ASSERT_TRUE(impostor.running(copy)) << "the bound copy did not start";
    const quillmoor::testing::ForkedChild ordinary([&] {
        ::execl(kPackaged, "sleep", "300", static_cast<char *>(nullptr));
    });
    const QString exe = QStringLiteral("/proc/%1/exe").arg(ordinary.pid());
    for (int i = 0; i < 1000 && QFile::symLinkTarget(exe) != QLatin1String(kPackaged); ++i) {
        ::usleep(10'000);  // until the child has exec'd (a bound for a child that never gets there)
    }
    ASSERT_EQ(QFile::symLinkTarget(exe), QLatin1String(kPackaged));

    uint64_t now = 1;
    QueuedJobs queue;
    SigningIdentityCache cache([](const QString &path, int32_t pid) { return ProcessSigningSummary::lookUp(path, pid); },
                               queue.scheduler(), [&] { return now; });
    const ProcessTreeActionPolicy::Environment env = ProcessTreeActionPolicy::Environment::over(cache);
    const auto rowOf = [](pid_t pid) {
        const std::optional<uint64_t> start = ProcessStartTime::readLive(pid);
        EXPECT_TRUE(start.has_value());
        return ProcessSummary::make(
            {.identity = {pid, start.value_or(0)}, .uid = 0, .executablePath = QLatin1String(kPackaged)});
    };
    // A menu's items once the file worker has answered. Asked again until then: a first look at a cold
    // package database may outlast its wait on a loaded machine.
    const auto settledItems = [&](const ProcessSummary &row) {
        for (int i = 0; i < 20; ++i) {
            ProcessTreeActionPolicy::availability(row, liveTree(), env);
            queue.runAll();
            if (!env.executableFactsPending(row)) break;
            native::StallTolerantWorker::shared()->waitIdle(60'000'000'000u);
            now += SigningIdentityCache::kRecheckAfterNs;
        }
        EXPECT_FALSE(env.executableFactsPending(row));
        return ProcessTreeActionPolicy::availability(row, liveTree(), env);
    };

    const ProcessSummary ordinaryRow = rowOf(ordinary.pid());
    EXPECT_EQ(settledItems(ordinaryRow).copySigningIdentity, kOffered);
    const std::optional<QString> credited = env.signingIdentity(ordinaryRow, liveTree());
    ASSERT_TRUE(credited.has_value());
    EXPECT_TRUE(credited->startsWith(QStringLiteral("coreutils "))) << credited->toStdString();

    const ProcessSummary impostorRow = rowOf(impostor.pid());
    EXPECT_EQ(settledItems(impostorRow).copySigningIdentity, noIdentity());
    EXPECT_EQ(env.signingIdentity(impostorRow, liveTree()), std::nullopt);
    // The packaged path itself, as this program sees it, is still the installed file.
    EXPECT_EQ(cache.signingIdentity(QLatin1String(kPackaged)), credited);
}

}  // namespace
}  // namespace quillmoor::core
