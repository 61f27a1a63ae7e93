/*
 * Drives ProcessEnumerator through its public calls, mostly over a FakeProcTree whose files each
 * test writes, changes and removes between polls. One enumerate() call is one poll: it reads the
 * tree and returns a record per process, and the enumerator carries cached identities and the boot
 * time from one poll to the next, so the order of tree changes and polls is what most tests are
 * about. Facts about an executable come from a separate source, so a test that wants them polls,
 * waits for the facts and polls again. A few tests run against the live /proc instead.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <elf.h>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "OpenDescriptors.h"
#include "enumeration/ProcParsers.h"
#include "enumeration/ProcessEnumerator.h"
#include "icons/ApplicationResolver.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::TempDir;

// Boot time in whole seconds since the epoch, written as the fake tree's btime. Expected start
// times are this times 1000 plus the process's start ticks times 10, as one tick is 10 ms under
// kSettings.
constexpr uint64_t kBootSeconds = 1700000000;
// Fixed clock ticks per second, page size and native machine, so the expected numbers do not
// depend on the host running the tests. One tick is 10 ms, or 10,000,000 ns, and one page is 4096
// bytes. Settings not given here keep their defaults; tests that need other thread counts copy
// this value and change the copy.
const EnumeratorSettings kSettings{100, 4096, EM_X86_64};

// A failed poll is recorded as a test failure but does not stop the test: the caller goes on with
// an empty list. Callers that index the result therefore rely on success; at(0) throws on an empty
// list, while [0] does not check.
std::vector<ProcessRecord> enumerateOk(ProcessEnumerator &enumerator) {
    auto result = enumerator.enumerate();
    // error() is asked for only when the result is not ok, since a successful result has no error
    // to describe.
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    return result.ok() ? result.value() : std::vector<ProcessRecord>{};
}

// The returned pointer points into `records`, so the vector must outlive it; passing the temporary
// that enumerateOk returns would leave it dangling. Null means no record has that pid, and callers
// check for it before reading fields.
const ProcessRecord *find(const std::vector<ProcessRecord> &records, int32_t pid) {
    for (const auto &r : records) {
        if (r.pid == pid) {
            return &r;
        }
    }
    return nullptr;
}

// Whether `seen` holds after at most `polls` calls, each of which polls once.
template <typename Seen>
bool seenWithin(uint64_t polls, Seen seen) {
    // Stops at the first poll that shows the change, so fewer than `polls` polls may have run when
    // this returns true. With a bound of 1 the change has to show on the very next poll.
    for (uint64_t i = 0; i < polls; ++i) {
        if (seen()) {
            return true;
        }
    }
    return false;
}

// Counts how often it is asked and builds a path from the pid alone, so pid 50 gives
// /apps/50.desktop. A process without an executable path gets an empty answer, which is the same
// as having no application.
class RecordingResolver : public ApplicationResolver {
public:
    std::string applicationPathFor(const ApplicationClues &clues) override {
        ++calls;
        if (fail) {
            throw std::runtime_error("resolver failed");
        }
        return clues.executablePath.empty() ? std::string() : "/apps/" + std::to_string(clues.pid) + ".desktop";
    }
    int calls = 0;
    bool fail = false;
};

TEST(ProcessEnumerator, FillsRecordsFromProcFiles) {
    FakeProcTree tree;
    tree.setBootTime(kBootSeconds);
    tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .uid = 0, .exe = std::string("/sbin/init")});
    // The comm holds both kinds of parenthesis, and stat puts the comm in parentheses, so the
    // fields after it are found only by looking for the last closing one. Stopping at the first
    // would shift every later field. The exe link has a space in its name and the kernel's "
    // (deleted)" suffix, of which only the suffix may be dropped.
    tree.addProcess(FakeProcess{.pid = 300, .ppid = 1, .state = 'R', .comm = "a) (b", .uid = 0,
                                .starttimeTicks = 12345, .utimeTicks = 150, .stimeTicks = 50, .priority = 30,
                                .nice = 10, .threads = 3, .vsizeBytes = 4096u * 50u, .rssPages = 7,
                                .argv = {"/opt/tool", "--flag", "two words"},
                                .exe = std::string("/opt/my tool (deleted)")});
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    const auto records = enumerateOk(enumerator);
    ASSERT_EQ(records.size(), 2u);
    const ProcessRecord *r = find(records, 300);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ppid, 1);
    EXPECT_EQ(r->uid, 0u);
    EXPECT_EQ(r->user_name, "root");
    EXPECT_EQ(r->status, 0u);
    // 12345 ticks at 100 a second are 123.45 s after boot, so 123450 ms are added to the boot time
    // in milliseconds.
    EXPECT_EQ(r->start_time_unix_ms, kBootSeconds * 1000u + 123450u);
    // User and system time are added together: 150 + 50 = 200 ticks, which is 2 s or 2,000,000,000
    // ns.
    EXPECT_EQ(r->cpu_time_ns, 2'000'000'000u);
    EXPECT_EQ(r->rss_bytes, 7u * 4096u);
    // Process 300 has no children, so its tree's memory is just its own.
    EXPECT_EQ(r->tree_rss_bytes, r->rss_bytes);
    EXPECT_EQ(r->virtual_bytes, 50u * 4096u);
    EXPECT_EQ(r->thread_count, 3u);
    EXPECT_EQ(r->nice, 10);
    EXPECT_EQ(r->priority, 30);
    EXPECT_EQ(r->executable_path, "/opt/my tool");
    EXPECT_EQ(r->name, "a) (b");
    EXPECT_EQ(r->app_bundle_path, "");
    EXPECT_EQ(r->flags, 0u);
    EXPECT_EQ(r->cpu_percent, 0.0);
    EXPECT_TRUE(r->children.empty());
}

TEST(ProcessEnumerator, NamesProcessesWithoutAReadableExecutableByComm) {
    struct Case {
        FakeProcess process;
        std::string name;
        uint32_t status;
    };
    // Without an exe link the comm is the name just as it stands, with slashes, spaces and
    // parentheses kept, and the path is empty. The rows also pin the status codes: an idle kernel
    // thread ('I') counts as sleeping, 1, a stopped process is 2 and a zombie is 3. The last row
    // has arguments but no exe, and its argument must not become the name.
    const std::vector<Case> cases = {
        {FakeProcess{.pid = 2, .ppid = 0, .comm = "kthreadd", .uid = 0}, "kthreadd", 1},
        {FakeProcess{.pid = 40, .ppid = 2, .state = 'I', .comm = "kworker/0:1-events", .uid = 0},
         "kworker/0:1-events", 1},
        {FakeProcess{.pid = 41, .ppid = 1, .state = 'Z', .comm = "defunct one"}, "defunct one", 3},
        {FakeProcess{.pid = 42, .ppid = 1, .state = 'T', .comm = "other (user)", .argv = {"x"}}, "other (user)", 2},
    };
    FakeProcTree tree;
    for (const auto &c : cases) {
        tree.addProcess(c.process);
    }
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    const auto records = enumerateOk(enumerator);
    for (const auto &c : cases) {
        const ProcessRecord *r = find(records, c.process.pid);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->name, c.name);
        EXPECT_EQ(r->status, c.status) << c.name;
        EXPECT_EQ(r->executable_path, "") << c.name;
    }
}

// The name is the kernel's comm, as ps and top show it; a comm the kernel cut at 15 bytes is lengthened
// to the file name it was cut from, and an empty one gives the executable's file name. Read alike
// whether a process is first read in turn or together with many others.
TEST(ProcessEnumerator, NamesProcessesByCommLengthenedWhereTheKernelCutIt) {
    struct Case {
        FakeProcess process;
        std::string name;
    };
    // Only a comm of the full 15 bytes can have been cut, and a longer name is taken only if it
    // begins with that comm. "quillmoor-explo" is 15 bytes and starts "quillmoor-explorer", so it
    // is lengthened. "abcdefghijklmno" is 15 bytes too, but neither "x" nor "y" starts with it, so
    // it stays. "memhog.py" has 9 bytes and is already whole.
    const std::vector<Case> cases = {
        // A script started through its #! line: the kernel names it after the script.
        {FakeProcess{.pid = 10, .comm = "memhog.py", .argv = {"/usr/bin/python3", "./memhog.py", "64"},
                     .exe = std::string("/usr/bin/python3.11")}, "memhog.py"},
        {FakeProcess{.pid = 11, .comm = "python3", .argv = {"python3", "-c", "pass"},
                     .exe = std::string("/usr/bin/python3.11")}, "python3"},
        {FakeProcess{.pid = 12, .comm = "quillmoor-explo", .argv = {"quillmoor-explorer"},
                     .exe = std::string("/usr/bin/quillmoor-explorer")}, "quillmoor-explorer"},
        {FakeProcess{.pid = 13, .comm = "quillmoor-explo", .argv = {"/opt/q/quillmoor-explorer"},
                     .exe = std::string("/usr/bin/quillmoor-explorer (deleted)")}, "quillmoor-explorer"},
        // A multi-call program named by the link it was started through.
        {FakeProcess{.pid = 14, .comm = "network-monitor", .argv = {"/sbin/network-monitor-daemon", "-f"},
                     .exe = std::string("/bin/busybox")}, "network-monitor-daemon"},
        {FakeProcess{.pid = 15, .comm = "a-long-script-n", .argv = {"/usr/bin/python3", "/home/u/a-long-script-name.py"},
                     .exe = std::string("/usr/bin/python3.11")}, "a-long-script-name.py"},
        // Only argv[0] and argv[1] are names; a later argument is not.
        {FakeProcess{.pid = 16, .comm = "a-long-script-n", .argv = {"python3", "-u", "/home/u/a-long-script-name.py"},
                     .exe = std::string("/usr/bin/python3.11")}, "a-long-script-n"},
        // A name the program set for itself.
        {FakeProcess{.pid = 17, .comm = "worker-pool", .argv = {"node", "pool.js"}, .exe = std::string("/usr/bin/node")},
         "worker-pool"},
        {FakeProcess{.pid = 18, .comm = "", .argv = {"thing"}, .exe = std::string("/usr/local/bin/thing")}, "thing"},
        {FakeProcess{.pid = 19, .comm = "abcdefghijklmno", .argv = {"/usr/bin/x", "/tmp/y"}, .exe = std::string("/usr/bin/x")},
         "abcdefghijklmno"},
        {FakeProcess{.pid = 20, .comm = "abcdefghijklmno"}, "abcdefghijklmno"},
        // A comm the kernel cut inside a character is mended by the whole file name.
        {FakeProcess{.pid = 21, .comm = "caf\xc3\xa9s-caf\xc3\xa9s-\xc3",
                     .argv = {"./caf\xc3\xa9s-caf\xc3\xa9s-\xc3\xa9" "clair.py"}, .exe = std::string("/usr/bin/python3.11")},
         "caf\xc3\xa9s-caf\xc3\xa9s-\xc3\xa9" "clair.py"},
    };
    FakeProcTree tree;
    for (const auto &c : cases) {
        tree.addProcess(c.process);
    }
    // One thread reads new processes in turn. With three, the twelve cases are above the minimum
    // of 2 set below, so the first poll takes the shared way. The second poll meets the same
    // processes as known ones and must give the same names.
    for (const size_t threads : {size_t{1}, size_t{3}}) {
        EnumeratorSettings settings = kSettings;
        settings.firstReadThreads = threads;
        settings.sharedFirstReadMinimum = 2;
        ProcessEnumerator enumerator(tree.root(), nullptr, settings);
        for (int poll = 0; poll < 2; ++poll) {
            const auto records = enumerateOk(enumerator);
            for (const auto &c : cases) {
                const ProcessRecord *r = find(records, c.process.pid);
                ASSERT_NE(r, nullptr) << c.name;
                EXPECT_EQ(r->name, c.name) << "threads " << threads << ", poll " << poll;
            }
        }
    }
}

// A process that renames itself shows its new name at once; one that rewrites its arguments keeps its
// name, which must not flicker from poll to poll.
TEST(ProcessEnumerator, TheNameFollowsARenameButNotRewrittenArguments) {
    FakeProcTree tree;
    FakeProcess p{.pid = 30, .comm = "a-long-script-n", .argv = {"/usr/bin/python3", "/srv/a-long-script-name.py"},
                  .exe = std::string("/usr/bin/python3.11")};
    tree.addProcess(p);
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    EXPECT_EQ(enumerateOk(enumerator)[0].name, "a-long-script-name.py");

    // The new argument also begins with the 15-byte comm, so working the name out afresh from it
    // would no longer give the script's file name. The loop lasts a whole exe recheck period, so a
    // recheck that finds the same program must not change the name either.
    p.argv = {"a-long-script-n: serving"};
    tree.addProcess(p);
    for (uint64_t poll = 0; poll < ProcessEnumerator::kExeRecheckPolls; ++poll) {
        EXPECT_EQ(enumerateOk(enumerator)[0].name, "a-long-script-name.py") << poll;
    }

    // A changed comm is seen in stat on the next poll and replaces the lengthened name. The
    // program behind it is the same, so the executable path stays.
    p.comm = "worker 1";
    tree.addProcess(p);
    EXPECT_EQ(enumerateOk(enumerator)[0].name, "worker 1");
    EXPECT_EQ(enumerateOk(enumerator)[0].executable_path, "/usr/bin/python3.11");
}

// Kernel threads carry the kernel's mark; their parent does not tell (inside a pid namespace pid 2 is an
// ordinary process, and the helpers the kernel starts are children of kthreadd).
TEST(ProcessEnumerator, MarksKernelThreadsByTheKernelsFlag) {
    constexpr uint32_t kthread = 0x00208040;  // PF_KTHREAD with the other bits a kworker carries
    // The rows set the flag against the parent. modprobe is a child of pid 2, but its flags
    // 0x00400100 do not have the bit 0x00200000 that 0x00208040 has, so it is an ordinary process.
    const struct {
        FakeProcess process;
        bool kernelThread;
    } cases[] = {
        {FakeProcess{.pid = 2, .ppid = 0, .comm = "kthreadd", .uid = 0, .flags = kthread}, true},
        {FakeProcess{.pid = 40, .ppid = 2, .comm = "kworker/0:1", .uid = 0, .flags = kthread}, true},
        {FakeProcess{.pid = 41, .ppid = 2, .comm = "modprobe", .uid = 0, .exe = std::string("/usr/sbin/kmod"),
                     .flags = 0x00400100},
         false},
        {FakeProcess{.pid = 42, .ppid = 1, .comm = "sleep", .exe = std::string("/usr/bin/sleep")}, false},
    };
    FakeProcTree tree;
    for (const auto &c : cases) tree.addProcess(c.process);
    // pid 2 of a pid namespace: a shell whose parent is the namespace's init.
    FakeProcTree container;
    container.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .exe = std::string("/sbin/init")});
    container.addProcess(FakeProcess{.pid = 2, .ppid = 1, .comm = "bash", .exe = std::string("/bin/bash")});
    container.addProcess(FakeProcess{.pid = 3, .ppid = 2, .comm = "sleep", .exe = std::string("/bin/sleep")});

    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    const auto records = enumerateOk(enumerator);
    for (const auto &c : cases) {
        const ProcessRecord *r = find(records, c.process.pid);
        ASSERT_NE(r, nullptr) << c.process.comm;
        EXPECT_EQ(r->kernel_thread, c.kernelThread) << c.process.comm;
    }
    // In this tree pid 2 is a shell and pid 3 its child, so a rule based on pid 2 or on having it
    // as parent would mark them wrongly.
    ProcessEnumerator inside(container.root(), nullptr, kSettings);
    for (const ProcessRecord &r : enumerateOk(inside)) EXPECT_FALSE(r.kernel_thread) << r.pid;
}

TEST(ProcessEnumerator, LeavesOutProcessesThatVanishMidRead) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 10});
    for (int32_t pid : {11, 12, 13, 14}) {
        tree.addProcess(FakeProcess{.pid = pid});
    }
    // Each of these processes is listed by its folder but fails at a different step of the read. A
    // file that is missing or cut short has to count as a process that ended, so the poll leaves
    // it out and still succeeds for the others.
    tree.remove("11/stat");                                  // gone before stat
    tree.writeFile("12/stat", "12 (half) S 1 12 12 0");      // stat cut short
    tree.remove("13/status");                                // gone between stat and status
    tree.writeFile("14/status", "Name:\tx\nState:\tS\n");    // no Uid line
    tree.writeFile("15/unrelated", "");                      // a folder with nothing in it
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    const auto records = enumerateOk(enumerator);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, 10);
    // A process that could not be read completely must not leave an identity in the cache either;
    // only pid 10 has one.
    EXPECT_EQ(enumerator.cachedIdentityCount(), 1u);
}

TEST(ProcessEnumerator, ReadsMetadataOncePerIdentityAndAgainAfterExec) {
    FakeProcTree tree;
    auto owned = std::make_shared<RecordingResolver>();
    RecordingResolver *resolver = owned.get();
    FakeProcess p{.pid = 50, .comm = "sh", .starttimeTicks = 500, .argv = {"sh"}, .exe = std::string("/bin/sh")};
    tree.addProcess(p);
    ProcessEnumerator enumerator(tree.root(), owned, kSettings);

    auto records = enumerateOk(enumerator);
    // The resolver's answer is not part of the poll that first meets the process. Waiting lets the
    // answer get ready, and the next poll puts it into the record. Without that second poll
    // app_bundle_path would still be empty.
    ASSERT_TRUE(enumerator.waitForExecutableFacts());
    records = enumerateOk(enumerator);
    // Two polls have run, yet the metadata was read once and the resolver asked once, as both
    // belong to the identity and not to the poll.
    EXPECT_EQ(enumerator.metadataReadCount(), 1u);
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_EQ(records[0].app_bundle_path, "/apps/50.desktop");

    // The process execs: same identity, new comm, exe and arguments.
    p.comm = "python3";
    p.exe = "/usr/bin/python3.11";
    p.argv = {"python3", "run.py"};
    tree.addProcess(p);
    records = enumerateOk(enumerator);
    EXPECT_EQ(enumerator.metadataReadCount(), 2u);
    EXPECT_EQ(records[0].name, "python3");
    EXPECT_EQ(records[0].executable_path, "/usr/bin/python3.11");

    // A new program behind the same comm is noticed through the exe alone, within its recheck period.
    p.exe = "/usr/local/bin/python3";
    tree.addProcess(p);
    uint64_t polls = 0;
    // Polls at least once and stops as soon as the new path shows, or after kExeRecheckPolls
    // polls. The check after the loop then fails if the whole period passed without the change
    // being noticed.
    do {
        records = enumerateOk(enumerator);
    } while (++polls < ProcessEnumerator::kExeRecheckPolls && records[0].executable_path != *p.exe);
    EXPECT_EQ(records[0].executable_path, "/usr/local/bin/python3");
    EXPECT_EQ(records[0].name, "python3");

    // The pid is reused by a new process: a new identity with fresh metadata; the old one is pruned.
    tree.addProcess(FakeProcess{.pid = 50, .comm = "sh", .starttimeTicks = 900, .exe = std::string("/bin/sh")});
    records = enumerateOk(enumerator);
    EXPECT_EQ(records[0].name, "sh");
    // The four reads are the first sight of the process, the exec with a new comm, the changed exe
    // alone, and the reused pid. The polls in between that found nothing new added none.
    EXPECT_EQ(enumerator.metadataReadCount(), 4u);
    EXPECT_EQ(enumerator.cachedIdentityCount(), 1u);
    tree.removeProcess(50);
    EXPECT_TRUE(enumerateOk(enumerator).empty());
    EXPECT_EQ(enumerator.cachedIdentityCount(), 0u);
}

// Names an entry by what it was told: the Flatpak app, else the executable.
class ClueResolver : public ApplicationResolver {
public:
    std::string applicationPathFor(const ApplicationClues &clues) override {
        // The executable path brings its own leading slash, so /usr/bin/editor gives
        // /apps/exe/usr/bin/editor.desktop. The "exe" part shows in the result which of the two
        // clues was used.
        return "/apps/" + (clues.flatpakApp.empty() ? "exe" + clues.executablePath : clues.flatpakApp) + ".desktop";
    }
};

// A process with a root folder of its own (a sandbox) belongs to the app its /.flatpak-info names; one
// without, or whose file is no regular one, to its executable's entry.
TEST(ProcessEnumerator, TheAppOfASandboxedProcessIsNamedBelowItsOwnRoot) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 60, .starttimeTicks = 600, .exe = std::string("/app/bin/paint")});
    tree.writeFile("60/root/.flatpak-info", "[Application]\nname=org.example.Paint\n");
    tree.addProcess(FakeProcess{.pid = 61, .starttimeTicks = 610, .exe = std::string("/usr/bin/editor")});
    tree.addProcess(FakeProcess{.pid = 62, .starttimeTicks = 620, .exe = std::string("/app/bin/paint")});
    tree.writeFile("62/root/elsewhere", "[Application]\nname=org.example.Paint\n");
    // The link leads to a file that names the same app as process 60's, so following it would give
    // org.example.Paint. The expected answer is the executable's entry, which shows that the link
    // was not followed.
    tree.symlink("62/root/.flatpak-info", "elsewhere");
    ProcessEnumerator enumerator(tree.root(), std::make_shared<ClueResolver>(), kSettings);
    enumerateOk(enumerator);
    ASSERT_TRUE(enumerator.waitForExecutableFacts());
    const auto records = enumerateOk(enumerator);
    // The checks below go by position, so they rely on three records in pid order: 60, 61, 62.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].app_bundle_path, "/apps/org.example.Paint.desktop");
    EXPECT_EQ(records[1].app_bundle_path, "/apps/exe/usr/bin/editor.desktop");
    EXPECT_EQ(records[2].app_bundle_path, "/apps/exe/app/bin/paint.desktop");
}

TEST(ProcessEnumerator, APidReusedAtOnceIsANewIdentity) {
    FakeProcTree tree;
    tree.setBootTime(kBootSeconds);
    tree.addProcess(FakeProcess{.pid = 60, .comm = "old", .starttimeTicks = 100, .utimeTicks = 5,
                                .exe = std::string("/bin/old")});
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    ASSERT_EQ(enumerateOk(enumerator).at(0).name, "old");

    // The process ends and its pid goes to a new one before the next poll: nothing of the old one
    // carries over.
    tree.removeProcess(60);
    // No poll runs between the removal and the reuse, so the enumerator does not see the pid
    // missing. The different start time is the only thing that tells the two processes apart.
    tree.addProcess(FakeProcess{.pid = 60, .comm = "new", .starttimeTicks = 700, .utimeTicks = 1,
                                .exe = std::string("/bin/new")});
    const auto records = enumerateOk(enumerator);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].start_time_unix_ms, kBootSeconds * 1000u + 7000u);
    EXPECT_EQ(records[0].name, "new");
    // One tick is 10,000,000 ns. Any carry-over from the old process's 5 ticks would show here.
    EXPECT_EQ(records[0].cpu_time_ns, 10'000'000u);
    EXPECT_EQ(enumerator.cachedIdentityCount(), 1u);

    tree.removeProcess(60);
    EXPECT_TRUE(enumerateOk(enumerator).empty());
    EXPECT_EQ(enumerator.cachedIdentityCount(), 0u);
}

TEST(ProcessEnumerator, ANextPollShowsWhatChangedWhetherFirstReadInTurnOrTogether) {
    // With one thread the five processes are first read in turn; with four they are above the
    // minimum of 2 and are read together. Both ways must leave the same state behind for the next
    // poll to work from.
    for (const size_t threads : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE(threads);
        FakeProcTree tree;
        std::vector<FakeProcess> processes;
        for (int32_t pid = 1; pid <= 5; ++pid) {
            processes.push_back(FakeProcess{.pid = pid, .comm = "p" + std::to_string(pid), .utimeTicks = 1,
                                            .rssPages = 1, .exe = "/bin/p" + std::to_string(pid)});
            tree.addProcess(processes.back());
        }
        EnumeratorSettings settings = kSettings;
        settings.firstReadThreads = threads;
        settings.sharedFirstReadMinimum = 2;
        ProcessEnumerator enumerator(tree.root(), nullptr, settings);
        ASSERT_EQ(enumerateOk(enumerator).size(), 5u);

        // Every process moves on; one execs, one ends.
        for (FakeProcess &p : processes) {
            // Each process moves by its own pid, so a value that lands in the wrong record is
            // noticed. Process 3 goes from 1 to 4 ticks, which gives (1 + 3) * 10,000,000 =
            // 40,000,000 ns, and from 1 to 4 pages, which gives 16384 bytes.
            p.utimeTicks += static_cast<uint64_t>(p.pid);
            p.rssPages += static_cast<uint64_t>(p.pid);
        }
        processes[2].comm = "execd";
        processes[2].exe = "/usr/bin/execd";
        for (const FakeProcess &p : processes) {
            tree.addProcess(p);
        }
        tree.removeProcess(4);
        const auto records = enumerateOk(enumerator);
        ASSERT_EQ(records.size(), 4u);
        for (const ProcessRecord &r : records) {
            // Pids start at 1 and the vector at 0, so process n is element n - 1. The removed pid
            // 4 keeps its element, which leaves this mapping intact.
            const FakeProcess &p = processes[static_cast<size_t>(r.pid - 1)];
            EXPECT_EQ(r.cpu_time_ns, (1u + static_cast<uint64_t>(p.pid)) * 10'000'000u) << r.pid;
            EXPECT_EQ(r.rss_bytes, p.rssPages * 4096u) << r.pid;
            EXPECT_EQ(r.executable_path, *p.exe) << r.pid;
        }
        EXPECT_EQ(records[2].name, "execd");
        EXPECT_EQ(find(records, 4), nullptr);
        EXPECT_EQ(enumerator.cachedIdentityCount(), 4u);
    }
}

TEST(ProcessEnumerator, RecordsWrittenOverAnEarlierPollsStorageKeepNothingOfIt) {
    FakeProcTree tree;
    for (int32_t pid = 1; pid <= 4; ++pid) {
        tree.addProcess(FakeProcess{.pid = pid, .comm = "p" + std::to_string(pid), .utimeTicks = 1,
                                    .rssPages = static_cast<uint64_t>(pid), .exe = "/bin/p" + std::to_string(pid)});
    }
    // pid 3 cannot be read: its record is left out and its place taken by pid 4.
    tree.writeFile("3/stat", "");
    // Storage with more records than processes, every field of them set, the texts longer than any here.
    std::vector<ProcessRecord> storage(6);
    for (ProcessRecord &r : storage) {
        r = ProcessRecord{.pid = 99, .ppid = 98, .uid = 97, .status = 2, .flags = kFlagTranslated, .kernel_thread = true,
                          .start_time_unix_ms = 96, .name = std::string(300, 'n'), .executable_path = std::string(300, 'e'),
                          .app_bundle_path = std::string(300, 'a'), .icon_uri = std::string(300, 'i'),
                          .user_name = std::string(300, 'u'), .rss_bytes = 95, .virtual_bytes = 94, .cpu_time_ns = 93,
                          .thread_count = 92, .open_files = 91, .nice = 90, .priority = 89, .cpu_percent = 88,
                          .gpu_percent = 87, .rx_bytes_per_sec = 86, .tx_bytes_per_sec = 85, .rx_total_bytes = 84,
                          .tx_total_bytes = 83, .tree_cpu_percent = 82, .tree_gpu_percent = 81, .tree_rss_bytes = 80,
                          .tree_rx_bytes_per_sec = 79, .tree_tx_bytes_per_sec = 78, .descendant_count = 77,
                          .start_time_ticks = 76, .children = {1, 2, 3}};
    }
    // The first enumerator builds its own records, and the second is given the filled storage.
    // Each has its own cache, so both meet the processes for the first time in the first round and
    // as known ones in the second.
    ProcessEnumerator fresh(tree.root(), nullptr, kSettings);
    ProcessEnumerator reusing(tree.root(), nullptr, kSettings);
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        const std::vector<ProcessRecord> expected = enumerateOk(fresh);
        auto result = reusing.enumerate(storage);
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(expected.size(), 3u);
        // Whole records are compared, so one leftover value in any field that takes part in the
        // comparison fails the test, as do surplus records from the six given.
        EXPECT_EQ(result.value(), expected);
    }
}

TEST(ProcessEnumerator, ManyNewProcessesReadTogetherGiveTheRecordsOfReadingThemInTurn) {
    FakeProcTree tree;
    std::vector<FakeProcess> processes;
    const int32_t count = 60;
    for (int32_t pid = 1; pid <= count; ++pid) {
        // The values vary with the pid on different cycles, so neighbouring records differ in most
        // fields and a mix-up between threads shows. Process 14, for example, has uid 1000, nice
        // 4, 3 threads and 42 resident pages, and no exe because 14 is a multiple of 7.
        FakeProcess p{.pid = pid, .ppid = pid / 3 + 1, .comm = "p" + std::to_string(pid),
                      .uid = static_cast<uint32_t>(pid % 3 == 0 ? 0 : 1000 + pid % 2),
                      .starttimeTicks = static_cast<uint64_t>(pid) * 7, .utimeTicks = static_cast<uint64_t>(pid),
                      .nice = pid % 5, .threads = 1 + pid % 4, .rssPages = static_cast<uint64_t>(pid) * 3};
        if (pid % 7 != 0) {
            p.exe = "/usr/bin/tool-" + std::to_string(pid % 11);
        }
        if (pid % 13 == 0) {
            p.state = 'Z';
        }
        processes.push_back(p);
        tree.addProcess(p);
    }
    // Some vanish between the listing and their reads.
    tree.remove("40/stat");
    tree.remove("41/statm");
    tree.removeProcess(42);

    // Each call gives a new enumerator with an empty cache, so the two that are compared both do a
    // complete first read of the same tree.
    const auto readWith = [&](size_t threads) {
        EnumeratorSettings settings = kSettings;
        settings.firstReadThreads = threads;
        settings.sharedFirstReadMinimum = 8;  // as many as this poll meets at once
        return std::make_unique<ProcessEnumerator>(tree.root(), nullptr, settings);
    };
    const auto same = [](const std::vector<ProcessRecord> &a, const std::vector<ProcessRecord> &b) {
        // Must stop here when the sizes differ, or the loop would index past the end of the
        // shorter list. Inside a lambda this leaves only the lambda, and the test itself goes on.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(a[i].pid);
            EXPECT_EQ(a[i].pid, b[i].pid);
            EXPECT_EQ(a[i].ppid, b[i].ppid);
            EXPECT_EQ(a[i].uid, b[i].uid);
            EXPECT_EQ(a[i].user_name, b[i].user_name);
            EXPECT_EQ(a[i].status, b[i].status);
            EXPECT_EQ(a[i].start_time_unix_ms, b[i].start_time_unix_ms);
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].executable_path, b[i].executable_path);
            EXPECT_EQ(a[i].rss_bytes, b[i].rss_bytes);
            EXPECT_EQ(a[i].virtual_bytes, b[i].virtual_bytes);
            EXPECT_EQ(a[i].cpu_time_ns, b[i].cpu_time_ns);
            EXPECT_EQ(a[i].thread_count, b[i].thread_count);
            EXPECT_EQ(a[i].nice, b[i].nice);
        }
    };
    auto inTurn = readWith(1);
    auto together = readWith(4);
    const auto expected = enumerateOk(*inTurn);
    const auto records = enumerateOk(*together);
    ASSERT_EQ(records.size(), static_cast<size_t>(count) - 2);  // 40 and 42 are gone; 41 has no statm
    same(records, expected);
    // Reading together must not read a process's metadata twice or skip it, which equal records
    // alone would not show.
    EXPECT_EQ(together->metadataReadCount(), inTurn->metadataReadCount());

    // The next poll reads what changed the usual way.
    for (FakeProcess &p : processes) {
        p.utimeTicks += 3;
        p.rssPages += 1;
        // Adding these again would write the files removed above and bring the processes back, so
        // the tree is left without them.
        if (p.pid != 40 && p.pid != 41 && p.pid != 42) {
            tree.addProcess(p);
        }
    }
    same(enumerateOk(*together), enumerateOk(*inTurn));
}

TEST(ProcessEnumerator, ReadsMemoryAgainWhenStatShowsASignAndOtherwiseWithinAFewPolls) {
    struct Case {
        const char *what;
        void (*move)(FakeProcess &);
        bool nextPoll;  // noticed on the very next poll
    };
    // The first four rows change something in stat that hints at moved memory, and the new figure
    // has to show on the next poll. The last changes nothing there, so only the periodic reading
    // of statm can find it.
    const std::vector<Case> cases = {
        {"minor fault", [](FakeProcess &p) { ++p.minorFaults; }, true},
        {"major fault", [](FakeProcess &p) { ++p.majorFaults; }, true},
        {"CPU time", [](FakeProcess &p) { ++p.stimeTicks; }, true},
        {"unmapping", [](FakeProcess &p) { p.vsizeBytes -= 4096u * 10u; }, true},
        {"reclaim, no sign in stat", [](FakeProcess &) {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The pids cover one full recheck period, so the bound is tested for each phase if the
        // periodic readings are spread out by pid. Each pid gets a new tree and enumerator, so no
        // poll count is carried over.
        for (int32_t pid = 1; pid <= static_cast<int32_t>(ProcessEnumerator::kMemoryRecheckPolls); ++pid) {
            FakeProcTree tree;
            FakeProcess p{.pid = pid, .vsizeBytes = 4096u * 100u, .rssPages = 50};
            tree.addProcess(p);
            ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
            ASSERT_EQ(enumerateOk(enumerator).at(0).rss_bytes, 50u * 4096u);

            // statm moves, and stat only as the case says (its own resident figure stays put, as the
            // kernel's approximate sum does for small changes).
            c.move(p);
            // The two files are written apart so that they disagree: stat still gives 50 resident
            // pages while statm gives 20. Seeing 20 pages shows that statm was read again and the
            // figure was not taken from stat.
            tree.writeFile(std::to_string(pid) + "/stat", FakeProcTree::statLine(p));
            // statm counts in pages, the total size first and the resident size second. In the
            // unmapping case 100 - 10 = 90 pages are written, followed by 20.
            tree.writeFile(std::to_string(pid) + "/statm", std::to_string(p.vsizeBytes / 4096u) + " 20 0 0 0 0 0\n");
            const uint64_t bound = c.nextPoll ? 1u : ProcessEnumerator::kMemoryRecheckPolls;
            EXPECT_TRUE(seenWithin(bound, [&] { return enumerateOk(enumerator).at(0).rss_bytes == 20u * 4096u; }))
                << "pid " << pid;
            EXPECT_EQ(enumerateOk(enumerator).at(0).virtual_bytes, p.vsizeBytes) << "pid " << pid;
        }
    }
}

TEST(ProcessEnumerator, BootTimeIsReadOnceSoIdentitiesStayPut) {
    FakeProcTree tree;
    tree.setBootTime(kBootSeconds);
    tree.addProcess(FakeProcess{.pid = 7, .starttimeTicks = 250});
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    const uint64_t first = enumerateOk(enumerator).at(0).start_time_unix_ms;
    tree.setBootTime(kBootSeconds + 1);  // what a recomputation from uptime would drift to
    EXPECT_EQ(enumerateOk(enumerator).at(0).start_time_unix_ms, first);
    // 250 ticks at 100 a second are 2500 ms after the boot time that was read first. If the later
    // btime were used, the value would be 1000 ms higher and the process would look like a new
    // one.
    EXPECT_EQ(first, kBootSeconds * 1000u + 2500u);
}

// The kernel hands /proc/PID to the process's effective uid, so an owner change shows on the folder.
TEST(ProcessEnumerator, NoticesAnOwnerChangeThroughTheFolderWithinAFewPolls) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a fake folder to another user";
    }
    FakeProcTree tree;
    FakeProcess p{.pid = 77, .uid = 0};
    tree.addProcess(p);
    // Start with the folder's owner equal to the Uid in status, so the later chown is a real
    // change of owner.
    ASSERT_EQ(::chown((tree.root() + "/77").c_str(), 0, 0), 0);
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    EXPECT_EQ(enumerateOk(enumerator).at(0).user_name, "root");
    p.uid = 3999998;  // drops privileges
    tree.addProcess(p);
    // addProcess changes the Uid in status, and the chown changes what the folder itself shows.
    // The folder is the sign that lets the new uid be seen within kUidRecheckPolls instead of
    // waiting for the slower status schedule.
    ASSERT_EQ(::chown((tree.root() + "/77").c_str(), p.uid, p.uid), 0);
    EXPECT_TRUE(seenWithin(ProcessEnumerator::kUidRecheckPolls, [&] { return enumerateOk(enumerator).at(0).uid == p.uid; }));
    // The name has to follow the uid and not stay "root". The number is expected as text, so the
    // host must have no account with this uid.
    EXPECT_EQ(enumerateOk(enumerator).at(0).user_name, "3999998");
}

TEST(ProcessEnumerator, NoticesAnOwnerChangeTheFolderDoesNotShowOnTheSlowerSchedule) {
    FakeProcTree tree;
    FakeProcess p{.pid = 78, .uid = 0};
    tree.addProcess(p);
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    EXPECT_EQ(enumerateOk(enumerator).at(0).user_name, "root");
    p.uid = 3999998;  // drops privileges; the fake folder's owner stays the same
    tree.addProcess(p);
    // With no sign on the folder, the new uid shows only when status is read again on its own
    // schedule, so the bound is kStatusRecheckPolls. No chown is needed, so this test also runs
    // without root.
    EXPECT_TRUE(seenWithin(ProcessEnumerator::kStatusRecheckPolls, [&] { return enumerateOk(enumerator).at(0).uid == p.uid; }));
    EXPECT_EQ(enumerateOk(enumerator).at(0).user_name, "3999998");
}

TEST(ProcessEnumerator, UidWithoutPasswordEntryIsNamedByNumber) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 9, .uid = 3999999});
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    EXPECT_EQ(enumerateOk(enumerator).at(0).user_name, "3999999");
}

TEST(ProcessEnumerator, FailsWhenTheRootOrBootTimeCannotBeRead) {
    ProcessEnumerator missing("/nonexistent-quillmoor-proc", nullptr, kSettings);
    auto result = missing.enumerate();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code(), 2u);
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves the rest open.
    EXPECT_EQ(result.error().message().rfind("process enumeration failed: cannot open", 0), 0u);

    FakeProcTree tree;
    // This is the tree's own stat file, which holds btime, and not a process's. Without it start
    // times cannot be worked out, so the poll fails as a whole instead of giving records with
    // wrong times.
    tree.remove("stat");
    ProcessEnumerator noBoot(tree.root(), nullptr, kSettings);
    result = noBoot.enumerate();
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message().find("btime"), std::string::npos);
}

TEST(ProcessEnumerator, AListingThatFailsIsAnErrorNotAnEmptyMachine) {
    FakeProcTree tree;
    tree.setBootTime(kBootSeconds);
    tree.addProcess(FakeProcess{.pid = 1, .comm = "init"});
    tree.addProcess(FakeProcess{.pid = 42, .ppid = 1, .comm = "worker"});
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    ASSERT_EQ(enumerateOk(enumerator).size(), 2u);
    ASSERT_EQ(enumerator.cachedIdentityCount(), 2u);

    // Out of descriptors: the root folder cannot be opened for listing.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor number. Once the soft limit equals that number, a new
    // descriptor would need a number at or above the limit, so the next open fails with EMFILE
    // while the open ones keep working. If 5 is the lowest free, a limit of 5 allows only 0 to 4.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto result = enumerator.enumerate();
    // The limit is put back before any check on the result, so that a failing check cannot leave
    // the rest of the test program short of descriptors.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_FALSE(result.ok()) << "reported " << result.value().size() << " processes";
    EXPECT_EQ(result.error().code(), 2u);
    EXPECT_NE(result.error().message().find("cannot list"), std::string::npos);
    EXPECT_EQ(enumerator.cachedIdentityCount(), 2u);  // the failure leaves the cache as it was
    // With the limit back, the same enumerator works again: a failed listing is passing, unlike
    // the failure that poisons the lock in a later test.
    EXPECT_EQ(enumerateOk(enumerator).size(), 2u);
}

// Asks nothing of any file; fails on demand.
class ScriptedFacts : public ExecutableFactsSource {
public:
    // Keeps the requests in the order they came, for the test to look at. When told to fail it
    // throws before storing, and the exception goes out through enumerate().
    void request(Request r) override {
        if (fail) {
            throw std::runtime_error("facts failed");
        }
        requests.push_back(std::move(r));
    }
    // Hands over the prepared answers and leaves the list empty, so each answer is delivered once,
    // on the first poll after the test sets it.
    std::vector<Finished> takeFinished() override { return std::exchange(finished, {}); }
    bool waitIdle(uint64_t) override { return true; }

    bool fail = false;
    std::vector<Request> requests;
    std::vector<Finished> finished;
};

// The poll reads /proc only: the executable file is left to the facts source, whose answers reach the
// records on a later poll and only while the process still runs the program they are for.
TEST(ProcessEnumerator, NeverOpensAnExecutableAndTakesItsFactsFromTheSource) {
    TempDir dir;
    const std::string program = dir.path() + "/program";
    // The program file is written before the watch is added, so the test's own opening of it is
    // not among the events. Its 64 bytes are the ELF magic and 60 zeros, the size of a 64-bit ELF
    // header.
    std::ofstream(program, std::ios::binary) << std::string("\x7f" "ELF", 4) << std::string(60, '\0');
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, program.c_str(), IN_OPEN | IN_ACCESS), 0);

    FakeProcTree tree;
    tree.setBootTime(kBootSeconds);
    tree.addProcess(FakeProcess{.pid = 80, .starttimeTicks = 700, .exe = program});
    tree.addProcess(FakeProcess{.pid = 81, .starttimeTicks = 710, .exe = program});
    tree.addProcess(FakeProcess{.pid = 82, .comm = "kworker"});  // no executable: nothing to ask
    auto facts = std::make_shared<ScriptedFacts>();
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings, facts);
    for (int i = 0; i < 3; ++i) {
        for (const ProcessRecord &r : enumerateOk(enumerator)) {
            EXPECT_EQ(r.flags, 0u);
            EXPECT_EQ(r.app_bundle_path, "");
        }
    }
    char events[4096];
    // The watch does not block, so a read with no event waiting returns -1. Any opening or reading
    // of the program during the three polls would have left an event and made this positive.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the poll opened or read the executable";
    ::close(watch);

    // Processes 80 and 81 run the same file but are asked about separately, as facts belong to an
    // identity. Three polls still give one request each, even though no answer has come.
    ASSERT_EQ(facts->requests.size(), 2u);  // once per identity
    EXPECT_EQ(facts->requests[0].exeLink, program);
    EXPECT_EQ(facts->requests[0].starttimeTicks, 700u);
    const ProcessIdentityKey first = facts->requests[0].identity;
    const ProcessIdentityKey second = facts->requests[1].identity;
    EXPECT_EQ(first.pid, 80);

    // Both answers carry a valid identity, but the second is for a path that process 81 does not
    // run. The enumerator has to compare the path with the current exe link and drop that answer,
    // or a process would show the application it had before an exec.
    facts->finished = {{first, program, kFlagTranslated, "/apps/program.desktop"},
                       {second, "/an/earlier/program", kFlagTranslated, "/apps/earlier.desktop"}};
    const auto records = enumerateOk(enumerator);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].flags, kFlagTranslated);
    EXPECT_EQ(records[0].app_bundle_path, "/apps/program.desktop");
    EXPECT_EQ(records[1].flags, 0u);  // facts of a program it no longer runs
    EXPECT_EQ(records[1].app_bundle_path, "");
}

// A read /proc file pins a kernel buffer for as long as it stays open: nothing is left open between
// polls, whichever way a process was first read, through new processes, execs, owner changes and ends.
TEST(ProcessEnumerator, HoldsNoDescriptorBetweenPolls) {
    constexpr int32_t kCount = 300;
    FakeProcTree tree;
    std::vector<FakeProcess> processes;
    for (int32_t pid = 1; pid <= kCount; ++pid) {
        processes.push_back(FakeProcess{.pid = pid, .ppid = pid / 4 + 1, .comm = "p" + std::to_string(pid),
                                        .uid = static_cast<uint32_t>(pid % 2 == 0 ? 0 : 1000),
                                        .starttimeTicks = static_cast<uint64_t>(pid), .rssPages = 5,
                                        .schedstatRuntimeNs = 1000, .schedstatTurns = 2,
                                        .exe = "/usr/bin/tool-" + std::to_string(pid % 9)});
        tree.addProcess(processes.back());
    }
    for (const size_t threads : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE(threads);
        EnumeratorSettings settings = kSettings;
        settings.firstReadThreads = threads;
        settings.sharedFirstReadMinimum = 8;
        ProcessEnumerator enumerator(tree.root(), nullptr, settings, std::make_shared<ScriptedFacts>());
        // Counted after the enumerator is built, so what it may hold for its whole life is in the
        // base figure. Each poll has to return to exactly this number.
        const size_t held = quillmoor::testing::openDescriptorCount();
        // Twice the status recheck period, so the slow rereading of known processes also happens
        // while the descriptors are being counted.
        for (int poll = 0; poll < 2 * static_cast<int>(ProcessEnumerator::kStatusRecheckPolls); ++poll) {
            // 7 and 300 have no common factor, so the steps 0, 7, 14 and so on reach a different
            // process on each of the first 300 polls.
            FakeProcess &moved = processes[static_cast<size_t>(poll * 7 % kCount)];
            moved.utimeTicks += 2;
            moved.minorFaults += 3;
            moved.rssPages += 1;
            // Every fifth poll changes the comm, exe and uid at once, so the metadata is read
            // again in the middle of the run. The poll numbers start at 0, so the first poll
            // already has such a change.
            if (poll % 5 == 0) {
                moved.comm += "x";
                moved.exe = "/opt/other";
                moved.uid = 4000;
            }
            tree.addProcess(moved);
            if (poll % 3 == 0) {
                // Every third poll adds a process above the first 300, with pid 301 at poll 0 and
                // 304 at poll 3. These stay in the tree, which is why the size below is only
                // bounded from below.
                tree.addProcess(FakeProcess{.pid = kCount + 1 + poll, .starttimeTicks = 9000});
            }
            EXPECT_GE(enumerateOk(enumerator).size(), static_cast<size_t>(kCount));
            ASSERT_EQ(quillmoor::testing::openDescriptorCount(), held) << "after poll " << poll;
        }
    }
    // The kernel's own tree too.
    ProcessEnumerator live("/proc", nullptr, EnumeratorSettings::forThisSystem(), std::make_shared<ScriptedFacts>());
    const size_t held = quillmoor::testing::openDescriptorCount();
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_FALSE(enumerateOk(live).empty());
        EXPECT_EQ(quillmoor::testing::openDescriptorCount(), held) << "after live poll " << poll;
    }
}

TEST(ProcessEnumerator, AFailureInsideTheLockPoisonsItForGood) {
    FakeProcTree tree;
    // The exe matters here: a process without one gives nothing to ask, so the facts source would
    // not be called and could not throw.
    tree.addProcess(FakeProcess{.pid = 3, .exe = std::string("/bin/true")});
    auto facts = std::make_shared<ScriptedFacts>();
    facts->fail = true;
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings, facts);
    // The exception itself comes out of the poll in which it happens. Later polls return an error
    // result instead, even though the source works again, because the cache may have been left
    // half changed.
    EXPECT_THROW(enumerator.enumerate(), std::runtime_error);
    facts->fail = false;
    for (int i = 0; i < 2; ++i) {
        auto result = enumerator.enumerate();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), "lock poisoned");
    }
}

TEST(ProcessEnumerator, FlagsExecutablesOfAForeignMachine) {
    TempDir dir;
    // Writes just an ELF header, which is all that is needed to tell the machine. The machine is a
    // 16-bit field at byte 18, stored low byte first as EI_DATA says: EM_AARCH64 is 183, or
    // 0x00b7, so byte 18 is 0xb7 and byte 19 is 0.
    const auto writeElf = [&](const std::string &name, uint16_t machine) {
        std::string header(64, '\0');
        header.replace(0, 4, "\x7f" "ELF");
        header[EI_CLASS] = ELFCLASS64;
        header[EI_DATA] = ELFDATA2LSB;
        header[18] = static_cast<char>(machine & 0xff);
        header[19] = static_cast<char>(machine >> 8);
        std::ofstream(dir.path() + "/" + name, std::ios::binary) << header;
        return dir.path() + "/" + name;
    };
    struct Case {
        int32_t pid;
        std::string exe;
        uint32_t flags;
    };
    // The native machine is x86-64 from kSettings. i386 programs run on it directly, so they are
    // not flagged, while arm64 and riscv ones need a translator. A file that cannot be opened says
    // nothing about its machine and gives no flag.
    const std::vector<Case> cases = {{20, writeElf("native", EM_X86_64), 0u},
                                     {21, writeElf("i386", EM_386), 0u},
                                     {22, writeElf("arm64", EM_AARCH64), kFlagTranslated},
                                     {23, writeElf("riscv", EM_RISCV), kFlagTranslated},
                                     {24, dir.path() + "/missing", 0u}};
    FakeProcTree tree;
    for (const auto &c : cases) {
        tree.addProcess(FakeProcess{.pid = c.pid, .exe = c.exe});
    }
    ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
    // The poll does not read executables: the flag arrives with a later one.
    for (const ProcessRecord &r : enumerateOk(enumerator)) {
        EXPECT_EQ(r.flags, 0u) << r.pid;
    }
    ASSERT_TRUE(enumerator.waitForExecutableFacts());
    const auto records = enumerateOk(enumerator);
    for (const auto &c : cases) {
        const ProcessRecord *r = find(records, c.pid);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->flags, c.flags) << c.exe;
    }
}

// stat is read on every poll: whatever the process, or another on its behalf, changes in it shows on the
// next one.
TEST(ProcessEnumerator, ReadsStatOnEveryPoll) {
    struct Case {
        const char *what;
        std::function<void(FakeProcess &)> move;
    };
    const std::vector<Case> cases = {
        {"ran", [](FakeProcess &p) { p.utimeTicks += 5; }},
        {"reniced by another", [](FakeProcess &p) { p.nice = 5; }},
        {"stopped", [](FakeProcess &p) { p.state = 'T'; }},
        {"started a thread", [](FakeProcess &p) { p.threads = 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcTree tree;
        FakeProcess p{.pid = 2};
        tree.addProcess(p);
        ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
        // Two polls make the process a known one before it changes, so the change has to come
        // through the repeated read and not the first one.
        enumerateOk(enumerator);
        enumerateOk(enumerator);
        c.move(p);
        tree.addProcess(p);
        // The record is copied, since the list it comes from is a temporary that ends with this
        // statement.
        const ProcessRecord r = enumerateOk(enumerator).at(0);
        // Only user time is compared, so this holds as long as the fake process's system time is
        // zero. The added 5 ticks make 50,000,000 ns.
        EXPECT_EQ(r.cpu_time_ns, p.utimeTicks * 10'000'000u);
        EXPECT_EQ(r.nice, p.nice);
        EXPECT_EQ(r.status, statusCodeForState(p.state));
        EXPECT_EQ(r.thread_count, static_cast<uint32_t>(p.threads));
    }
}

// When a parent ends, the kernel hands its children to another process without running them.
TEST(ProcessEnumerator, AChildShowsItsNewParentOnThePollAfterItsParentEnds) {
    struct Case {
        const char *what;
        // The parent is taken by reference because two of the cases change it before writing it
        // again, as a zombie or with a later start time.
        void (*end)(FakeProcTree &, FakeProcess &parent);
    };
    const std::vector<Case> cases = {
        {"parent gone", [](FakeProcTree &tree, FakeProcess &parent) { tree.removeProcess(parent.pid); }},
        {"parent a zombie",
         [](FakeProcTree &tree, FakeProcess &parent) {
             parent.state = 'Z';
             tree.addProcess(parent);
         }},
        {"parent's pid taken by another process",
         [](FakeProcTree &tree, FakeProcess &parent) {
             tree.removeProcess(parent.pid);
             parent.starttimeTicks += 100;
             tree.addProcess(parent);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcTree tree;
        tree.addProcess(FakeProcess{.pid = 1, .ppid = 0});
        FakeProcess parent{.pid = 10};
        tree.addProcess(parent);
        std::vector<FakeProcess> children;
        for (int32_t pid = 11; pid < 27; ++pid) {
            children.push_back(FakeProcess{.pid = pid, .ppid = 10});
            tree.addProcess(children.back());
        }
        ProcessEnumerator enumerator(tree.root(), nullptr, kSettings);
        enumerateOk(enumerator);
        enumerateOk(enumerator);
        c.end(tree, parent);
        // Only the children's stat files change, as nothing else of theirs would when the kernel
        // gives them a new parent. In the zombie case the old parent is still listed with the same
        // identity, so a missing parent cannot be the sign to look for; the new ppid has to come
        // from each child's own stat.
        for (FakeProcess &child : children) {
            child.ppid = 1;
            tree.writeFile(std::to_string(child.pid) + "/stat", FakeProcTree::statLine(child));
        }
        const auto records = enumerateOk(enumerator);
        for (const FakeProcess &child : children) {
            ASSERT_NE(find(records, child.pid), nullptr);
            EXPECT_EQ(find(records, child.pid)->ppid, 1) << child.pid;
        }
    }
}

// What the kernel does to a sleeping process from outside: renicing it does not run it, stopping
// and continuing it does.
TEST(ProcessEnumerator, ChangesMadeToASleepingLiveProcessShow) {
    const quillmoor::testing::ForkedChild sleeper(quillmoor::testing::pauseForever);
    const pid_t child = sleeper.pid();
    ASSERT_GT(child, 0);
    ProcessEnumerator enumerator("/proc");
    // Each call is one poll of the live system. The record is returned by value because find
    // points into a list that ends with this call; a child that is not listed gives a default
    // record.
    const auto childRecord = [&] {
        const auto records = enumerateOk(enumerator);
        const ProcessRecord *r = find(records, child);
        return r != nullptr ? *r : ProcessRecord{};
    };
    // The child may still be on its way into pause() after the fork, so up to 200 polls are
    // allowed for it to fall asleep. What follows depends on it sleeping.
    ASSERT_TRUE(seenWithin(200, [&] { return childRecord().status == 1u; }));  // asleep in pause()

    // Raising the nice value of one's own process needs no privilege, so this works for any user.
    // The next single poll must show it, though the child has not run since.
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(child), 7), 0);
    EXPECT_EQ(childRecord().nice, 7);

    // Stopping and continuing wake the process, which then runs to change its state.
    const auto stateAfter = [&](int signal, char state) {
        ::kill(child, signal);
        siginfo_t info{};
        // waitid returns once the child has really stopped or continued, as kill only sends the
        // signal. WNOWAIT leaves the event in place, so whoever waits for the child later still
        // finds it.
        const int flags = signal == SIGSTOP ? WSTOPPED : WCONTINUED;
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, flags | WNOWAIT), 0);
        // A continued process has run its way back into pause() once /proc shows it sleeping.
        std::string stat;
        // Reads stat directly, past the enumerator, until the state letter after the comm matches,
        // for up to 2000 tries 1 ms apart. The enumerator is then polled just once, so it has to
        // show the state on its next poll. If the tries run out, that check reports the failure.
        for (int i = 0; i < 2000; ++i) {
            ProcFs("/proc").readFile(std::to_string(child) + "/stat", stat);
            if (stat.find(std::string(") ") + state) != std::string::npos) {
                break;
            }
            ::usleep(1000);
        }
        EXPECT_EQ(childRecord().status, statusCodeForState(state)) << signal;
    };
    // Stopping comes first because only a stopped process reports WCONTINUED when SIGCONT reaches
    // it. Afterwards the child is back asleep in pause().
    stateAfter(SIGSTOP, 'T');
    stateAfter(SIGCONT, 'S');
}

}  // namespace
}  // namespace quillmoor::native
