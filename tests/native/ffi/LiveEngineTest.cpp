// The production engine on the live machine, through the C interface: compared with ps, with children
// this test starts, kills and orphans. Processes come and go meanwhile, so comparisons keep to what is
// stable across the observation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ForkedChild.h"
#include "ProcessState.h"
#include "enumeration/ProcessEnumerator.h"
#include "qlm/qlm.h"
#include "text/Utf8.h"

namespace {

struct EngineDeleter {
    void operator()(QlmEngine *e) const { qlm_engine_destroy(e); }
};
struct BatchDeleter {
    void operator()(QlmBatch *b) const { qlm_batch_destroy(b); }
};
using EnginePtr = std::unique_ptr<QlmEngine, EngineDeleter>;
using BatchPtr = std::unique_ptr<QlmBatch, BatchDeleter>;

EnginePtr makeEngine() {
    QlmEngineConfig config{1000, 4};
    return EnginePtr(qlm_engine_create(&config));
}

BatchPtr pollOk(QlmEngine *engine) {
    BatchPtr batch(qlm_engine_poll(engine));
    EXPECT_NE(batch, nullptr);
    EXPECT_EQ(qlm_batch_error(batch.get()), nullptr);
    return batch;
}

std::vector<QlmProcessInfo> processesOf(const QlmBatch *batch) {
    size_t count = 0;
    const QlmProcessInfo *p = qlm_batch_processes(batch, &count);
    return std::vector<QlmProcessInfo>(p, p + count);
}

std::vector<QlmTreeMutation> mutationsOf(const QlmBatch *batch) {
    size_t count = 0;
    const QlmTreeMutation *m = qlm_batch_mutations(batch, &count);
    return std::vector<QlmTreeMutation>(m, m + count);
}

const QlmProcessInfo *findPid(const std::vector<QlmProcessInfo> &records, pid_t pid) {
    for (const auto &r : records) {
        if (r.pid == pid) {
            return &r;
        }
    }
    return nullptr;
}

bool hasMutation(const std::vector<QlmTreeMutation> &mutations, uint32_t kind, pid_t pid) {
    for (const auto &m : mutations) {
        if (m.kind == kind && m.pid == pid) {
            return true;
        }
    }
    return false;
}

struct PsRow {
    int pid = 0;
    int ppid = 0;
    uint32_t uid = 0;
    uint64_t rssKiB = 0;
    int64_t startSeconds = 0;
    std::string comm;
};

// ps in the C locale and UTC so that lstart parses the same everywhere.
std::map<int, PsRow> runPs() {
    std::map<int, PsRow> rows;
    FILE *pipe = ::popen("env LC_ALL=C TZ=UTC ps -e -o pid=,ppid=,uid=,rss=,lstart=,comm=", "r");
    if (pipe == nullptr) {
        return rows;
    }
    std::array<char, 4096> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        std::istringstream in(line.data());
        PsRow row;
        std::string weekday, month, day, clock, year;
        in >> row.pid >> row.ppid >> row.uid >> row.rssKiB >> weekday >> month >> day >> clock >> year;
        if (!in) {
            continue;
        }
        std::getline(in >> std::ws, row.comm);
        while (!row.comm.empty() && (row.comm.back() == '\n' || row.comm.back() == ' ')) {
            row.comm.pop_back();
        }
        std::tm tm{};
        const std::string stamp = month + " " + day + " " + clock + " " + year;
        if (::strptime(stamp.c_str(), "%b %d %H:%M:%S %Y", &tm) == nullptr) {
            continue;
        }
        row.startSeconds = static_cast<int64_t>(::timegm(&tm));
        rows[row.pid] = row;
    }
    ::pclose(pipe);
    return rows;
}

using Child = quillmoor::testing::ForkedChild;

// The kernel keeps the first 15 bytes of a program's name as its comm.
constexpr size_t kKernelCommBytes = 15;

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One round: ps, a poll, ps again. Returns "pid field" for every disagreement about a process that ps
// saw unchanged on both sides of the poll. Resident memory is compared only for `heldStill`, processes of
// the test's own that do nothing meanwhile: any other process may grow and shrink back between the two ps
// runs, the more so on a busy machine.
std::set<std::string> disagreementsWithPs(QlmEngine *engine, const std::set<pid_t> &heldStill, size_t &compared) {
    std::set<std::string> disagreements;
    const auto before = runPs();
    auto batch = pollOk(engine);
    const auto after = runPs();
    EXPECT_FALSE(before.empty());
    const auto records = processesOf(batch.get());
    compared = 0;
    for (const auto &[pid, old] : before) {
        const auto later = after.find(pid);
        if (later == after.end() || later->second.ppid != old.ppid || later->second.startSeconds != old.startSeconds ||
            later->second.uid != old.uid || later->second.comm != old.comm) {
            continue;
        }
        ++compared;
        const std::string key = std::to_string(pid) + " (" + old.comm + ") ";
        const QlmProcessInfo *r = findPid(records, pid);
        if (r == nullptr) {
            disagreements.insert(key + "missing");
            continue;
        }
        if (r->ppid != old.ppid) {
            disagreements.insert(key + "ppid " + std::to_string(r->ppid));
        }
        if (r->uid != old.uid) {
            disagreements.insert(key + "uid " + std::to_string(r->uid));
        }
        const int64_t startSeconds = static_cast<int64_t>(r->start_time_unix_ms / 1000u);
        if (std::llabs(startSeconds - old.startSeconds) > 1) {
            disagreements.insert(key + "start " + std::to_string(startSeconds));
        }
        const uint64_t rssKiB = r->rss_bytes / 1024u;
        // Still, it can only lose pages (to reclaim), never gain them: the poll's figure lies between the two.
        const auto [least, most] = std::minmax(old.rssKiB, later->second.rssKiB);
        if (heldStill.count(pid) != 0 && (rssKiB < least || rssKiB > most)) {
            disagreements.insert(key + "rss " + std::to_string(rssKiB) + " KiB, ps " + std::to_string(old.rssKiB));
        }
        // The name is the executable's file name when it can be read, else the kernel's comm, or a longer
        // name of which the comm is the kernel's cut (15 bytes); a record holds at most 63 bytes of it. A
        // kernel worker's comm ends in the queue of the last work it ran, which can change and change back
        // between the two ps runs: only the worker's own part is compared.
        const std::string name(r->name.bytes, r->name.length);
        const std::string exe(r->executable_path.bytes, r->executable_path.length);
        const auto workerPart = [](const std::string &comm) {
            return comm.starts_with("kworker/") ? comm.substr(0, comm.find('-')) : comm;
        };
        const auto recordCut = [](const std::string &text) {
            return std::string(quillmoor::native::cutAtCharacterBoundary(text, QLM_NAME_MAX_BYTES));
        };
        const bool lengthenedComm = old.comm.size() == kKernelCommBytes && name.size() > old.comm.size() &&
                                    name.starts_with(old.comm);
        if (workerPart(name) != workerPart(old.comm) && (exe.empty() || name != recordCut(baseName(exe))) &&
            !lengthenedComm) {
            disagreements.insert(key + "name " + name);
        }
    }
    return disagreements;
}

TEST(LiveEngine, AgreesWithPsOnStableProcesses) {
    // A program whose file name is longer than a record holds runs beside whatever else the machine runs.
    char folder[] = "/tmp/qlm-long-name-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::filesystem::path longNamed = std::filesystem::path(folder) / std::string(200, 'l');
    std::filesystem::copy_file("/bin/sleep", longNamed);
    std::filesystem::permissions(longNamed, std::filesystem::perms::owner_all);
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    Child sleeper([&] {
        ::execl(longNamed.c_str(), "sleep", "1000", static_cast<char *>(nullptr));
        [[maybe_unused]] const ssize_t told = ::write(execed[1], "x", 1);
        ::_exit(127);
    });
    ::close(execed[1]);
    char failed = 0;
    const ssize_t read = ::read(execed[0], &failed, 1);  // the pipe closes on the exec
    ::close(execed[0]);
    ASSERT_EQ(read, 0) << "the long-named program did not start";
    // Loaded and asleep: its resident memory no longer moves.
    ASSERT_EQ(quillmoor::testing::waitForProcessState(sleeper.pid(), 'S', 6000), 'S');
    auto engine = makeEngine();
    // A busy process may change between ps and the poll and back again; a real disagreement shows in
    // every round.
    std::optional<std::set<std::string>> persistent;
    for (int round = 0; round < 3 && (!persistent || !persistent->empty()); ++round) {
        // The owner is looked at again once a period, staggered by pid: a process that changed its uid
        // after the last look (another test's child dropping root) is shown with the old one until then.
        // Every owner has been looked at again before the next round.
        for (uint64_t poll = 0; round > 0 && poll < quillmoor::native::ProcessEnumerator::kUidRecheckPolls; ++poll) {
            pollOk(engine.get());
        }
        size_t compared = 0;
        const auto found = disagreementsWithPs(engine.get(), {sleeper.pid()}, compared);
        EXPECT_GE(compared, 2u);  // a bare CI container may run little more than this test and its parent
        if (!persistent) {
            persistent = found;
        } else {
            std::set<std::string> both;
            for (const auto &d : found) {
                if (persistent->count(d) != 0) {
                    both.insert(d);
                }
            }
            persistent = both;
        }
    }
    for (const auto &d : *persistent) {
        ADD_FAILURE() << d;
    }
    auto batch = pollOk(engine.get());
    const auto records = processesOf(batch.get());
    const QlmProcessInfo *self = findPid(records, ::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->uid, ::geteuid());
}

TEST(LiveEngine, IdentitiesAreStableAcrossPolls) {
    auto engine = makeEngine();
    auto first = processesOf(pollOk(engine.get()).get());
    auto second = processesOf(pollOk(engine.get()).get());
    for (const pid_t pid : {::getpid(), pid_t{1}}) {
        const QlmProcessInfo *a = findPid(first, pid);
        const QlmProcessInfo *b = findPid(second, pid);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->start_time_unix_ms, b->start_time_unix_ms);
    }
}

// The child's own CPU time from its stat line (utime + stime) in seconds, read independently of the engine.
double cpuSecondsOf(pid_t pid) {
    std::FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) {
        return -1.0;
    }
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    const std::string text(line, n);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 0; i <= 12 && fields >> field; ++i) {
        if (i == 11) {
            utime = std::stoull(field);
        } else if (i == 12) {
            stime = std::stoull(field);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stops the child and waits until it has stopped, so its CPU time stands still.
void holdStill(pid_t pid) {
    ::kill(pid, SIGSTOP);
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
}

TEST(LiveEngine, SpinningChildShowsOneProcessorOnTheSecondPoll) {
    Child spinner([] {
        volatile uint64_t sink = 0;
        for (;;) {
            sink = sink + 1;
        }
    });
    // The spinner runs only between the polls: both polls then read the CPU time this test reads, and the
    // engine's share is that time over the span between its two readings, which lies between the gap
    // separating the polls and the span from the first poll's start to the second's end. However much of
    // a processor a loaded machine gives the spinner, the share must fall inside those bounds; counting
    // the child twice would put it at twice its time.
    holdStill(spinner.pid());
    auto engine = makeEngine();
    const double firstStart = monotonicSeconds();
    auto first = processesOf(pollOk(engine.get()).get());
    const double firstEnd = monotonicSeconds();
    const QlmProcessInfo *fresh = findPid(first, spinner.pid());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->cpu_percent, 0.0);
    const double cpuBefore = cpuSecondsOf(spinner.pid());
    ::kill(spinner.pid(), SIGCONT);
    while (cpuSecondsOf(spinner.pid()) < cpuBefore + 0.5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // until it has spun half a second
    }
    holdStill(spinner.pid());
    const double cpuAfter = cpuSecondsOf(spinner.pid());
    const double secondStart = monotonicSeconds();
    auto second = processesOf(pollOk(engine.get()).get());
    const double secondEnd = monotonicSeconds();
    const QlmProcessInfo *r = findPid(second, spinner.pid());
    ASSERT_NE(r, nullptr);
    const double spun = cpuAfter - cpuBefore;
    const double atLeast = spun / (secondEnd - firstStart) * 100.0;
    const double atMost = spun / (secondStart - firstEnd) * 100.0;
    EXPECT_GE(r->cpu_percent, atLeast * (1 - 1e-9));
    EXPECT_LE(r->cpu_percent, atMost * (1 + 1e-9));
    const QlmProcessInfo *self = findPid(second, ::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_GE(self->tree_cpu_percent, r->cpu_percent);
}

// Memory a child touches, or frees in place, without any change to its mapping's size: the engine must
// not wait for a periodic re-read to show it.
TEST(LiveEngine, MemoryTouchedOrFreedInPlaceShowsOnTheNextPoll) {
    constexpr size_t kBytes = size_t{64} << 20;
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    Child child([&] {
        void *area = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        char command = area == MAP_FAILED ? 'x' : 'r';
        for (;;) {
            if (command == 't') {
                std::memset(area, 1, kBytes);
            } else if (command == 'f') {
                ::madvise(area, kBytes, MADV_DONTNEED);
            }
            if (::write(fromChild[1], &command, 1) != 1 || ::read(toChild[0], &command, 1) != 1) {
                ::_exit(1);
            }
        }
    });
    const auto ask = [&](char command) {
        if (command != 0) {
            ASSERT_EQ(::write(toChild[1], &command, 1), 1);
        }
        char reply = 0;
        ASSERT_EQ(::read(fromChild[0], &reply, 1), 1);
        ASSERT_NE(reply, 'x') << "the child could not map its memory";
    };
    const auto rssOf = [&](QlmEngine *engine) {
        const auto records = processesOf(pollOk(engine).get());
        const QlmProcessInfo *r = findPid(records, child.pid());
        return r != nullptr ? r->rss_bytes : 0u;
    };
    ask(0);  // mapped, nothing touched yet
    auto engine = makeEngine();
    const uint64_t untouched = rssOf(engine.get());
    ASSERT_GT(untouched, 0u);
    ask('t');
    const uint64_t touched = rssOf(engine.get());
    EXPECT_GE(touched, untouched + kBytes * 9 / 10);
    (void)rssOf(engine.get());  // a poll that finds nothing new
    ask('f');
    EXPECT_LE(rssOf(engine.get()) + kBytes * 9 / 10, touched);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        ::close(fd);
    }
}

// A child that gives up root for another user, which also makes it non-dumpable: the engine sees the
// new owner within its re-check period.
TEST(LiveEngine, AChildDroppingRootShowsItsNewOwnerWithinAFewPolls) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can drop to another user";
    }
    constexpr uid_t kNobody = 65534;
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    Child child([&] {
        char command = 0;
        if (::write(fromChild[1], "r", 1) != 1 || ::read(toChild[0], &command, 1) != 1) {
            ::_exit(1);
        }
        const char reply = ::setresuid(kNobody, kNobody, kNobody) == 0 ? 'd' : 'x';
        if (::write(fromChild[1], &reply, 1) != 1 || ::read(toChild[0], &command, 1) != 1) {
            ::_exit(1);
        }
    });
    char reply = 0;
    ASSERT_EQ(::read(fromChild[0], &reply, 1), 1);
    auto engine = makeEngine();
    const auto uidOf = [&] {
        const auto records = processesOf(pollOk(engine.get()).get());
        const QlmProcessInfo *r = findPid(records, child.pid());
        return r != nullptr ? r->uid : UINT32_MAX;
    };
    ASSERT_EQ(uidOf(), 0u);
    ASSERT_EQ(::write(toChild[1], "s", 1), 1);
    ASSERT_EQ(::read(fromChild[0], &reply, 1), 1);
    ASSERT_EQ(reply, 'd');
    bool seen = false;
    // The owner is checked on a schedule staggered by pid: within one period whatever the pid.
    const uint64_t period = quillmoor::native::ProcessEnumerator::kUidRecheckPolls;
    for (uint64_t poll = 0; poll < period && !seen; ++poll) {
        seen = uidOf() == kNobody;
    }
    EXPECT_TRUE(seen) << "the new owner did not show within " << period << " polls";
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        ::close(fd);
    }
}

TEST(LiveEngine, ReportsSpawnedTerminatedAndReparentedChildren) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphans of our children come to us
    auto engine = makeEngine();
    pollOk(engine.get());

    // A child that forks a grandchild, reports its pid and waits.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto middle = std::make_unique<Child>([&] {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::alarm(120);  // it must survive its parent, but not an aborted test for long
            ::pause();
            ::_exit(0);
        }
        ssize_t written = ::write(fds[1], &grandchild, sizeof grandchild);
        (void)written;
        ::pause();
    });
    pid_t grandchild = -1;
    ASSERT_EQ(::read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(fds[0]);
    ::close(fds[1]);

    auto second = pollOk(engine.get());
    auto mutations = mutationsOf(second.get());
    EXPECT_TRUE(hasMutation(mutations, QLM_MUTATION_SPAWNED, middle->pid()));
    EXPECT_TRUE(hasMutation(mutations, QLM_MUTATION_SPAWNED, grandchild));
    // Whatever happens below, the grandchild does not outlive the test.
    std::shared_ptr<void> reapGrandchild(nullptr, [grandchild](void *) {
        ::kill(grandchild, SIGKILL);
        ::waitpid(grandchild, nullptr, 0);
    });
    const auto secondRecords = processesOf(second.get());
    const QlmProcessInfo *g = findPid(secondRecords, grandchild);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ppid, middle->pid());

    const pid_t middlePid = middle->pid();
    middle->stop();  // the grandchild is orphaned and comes to us
    auto third = pollOk(engine.get());
    mutations = mutationsOf(third.get());
    EXPECT_TRUE(hasMutation(mutations, QLM_MUTATION_TERMINATED, middlePid));
    EXPECT_TRUE(hasMutation(mutations, QLM_MUTATION_REPARENTED, grandchild));
    const auto thirdRecords = processesOf(third.get());
    g = findPid(thirdRecords, grandchild);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ppid, ::getpid());

    reapGrandchild.reset();
    auto fourth = pollOk(engine.get());
    EXPECT_TRUE(hasMutation(mutationsOf(fourth.get()), QLM_MUTATION_TERMINATED, grandchild));
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(LiveEngine, SubtreeTotalsMatchARecomputationFromTheRecords) {
    auto engine = makeEngine();
    pollOk(engine.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto records = processesOf(pollOk(engine.get()).get());
    std::map<int, size_t> index;
    for (size_t i = 0; i < records.size(); ++i) {
        index[records[i].pid] = i;
    }
    std::vector<double> cpu(records.size());
    std::vector<uint64_t> rss(records.size());
    std::vector<uint64_t> descendants(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        // Add each record to itself and every ancestor.
        std::set<int> path;
        size_t at = i;
        bool self = true;
        for (;;) {
            cpu[at] += records[i].cpu_percent;
            rss[at] += records[i].rss_bytes;
            descendants[at] += self ? 0 : 1;
            self = false;
            path.insert(records[at].pid);
            const auto parent = index.find(records[at].ppid);
            if (records[at].ppid == 0 || parent == index.end() || path.count(records[at].ppid) != 0) {
                EXPECT_EQ(records[at].ppid == 0 || parent != index.end(), true) << "dangling parent";
                break;
            }
            at = parent->second;
        }
    }
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_NEAR(records[i].tree_cpu_percent, cpu[i], 1e-6) << records[i].pid;
        EXPECT_EQ(records[i].tree_rss_bytes, rss[i]) << records[i].pid;
        EXPECT_EQ(records[i].descendant_count, descendants[i]) << records[i].pid;
    }
}

}  // namespace
