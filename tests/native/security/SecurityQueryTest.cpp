#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "FixtureXdgTree.h"
#include "ForkedChild.h"
#include "FreedInode.h"
#include "OwnUserNamespace.h"
#include "StallingFuseMount.h"
#include "icons/DesktopEntryIndex.h"
#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"
#include "security/ElfHeader.h"
#include "security/Md5.h"
#include "security/SecurityQuery.h"
#include "security/SigningInformation.h"

extern char **environ;

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::NamespaceStep;
using quillmoor::testing::ReportingChild;
using quillmoor::testing::StallingFuseMount;
using quillmoor::testing::TempDir;
using quillmoor::testing::becomeRootOfOwnUserNamespace;
using quillmoor::testing::unprivilegedUser;

// A worker of the test's own, waited for patiently (a bound for a hang, not a pace): neither the load on the
// machine nor a long job another test left on the program's shared worker may decide these answers.
constexpr uint64_t kPatientWaitNs = 120'000'000'000u;
std::shared_ptr<StallTolerantWorker> ownWorker() { return std::make_shared<StallTolerantWorker>(SystemClock::instance()); }

void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The first 20 bytes of an ELF header: class, byte order and machine.
std::string elfHeader(uint16_t machine, bool bigEndian = false, char elfClass = 2) {
    std::string h("\x7f" "ELF", 4);
    h += elfClass;
    h += static_cast<char>(bigEndian ? 2 : 1);
    h += std::string(12, '\0');
    const auto lo = static_cast<char>(machine & 0xff), hi = static_cast<char>(machine >> 8);
    h += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    return h + std::string(44, '\0');
}

TEST(Md5, MatchesKnownDigestsWhateverTheChunking) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    std::string big(100'003, 'x');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 31);
    }
    Md5 pieces;
    for (size_t at = 0; at < big.size(); at += 77) {
        pieces.update(big.data() + at, std::min<size_t>(77, big.size() - at));
    }
    EXPECT_EQ(pieces.hexDigest(), md5Hex(big));
}

TEST(ElfHeader, NamesTheMachine) {
    struct Case {
        std::string header;
        const char *expected;
    } cases[] = {
        {elfHeader(62), "x86_64"},
        {elfHeader(183), "arm64"},
        {elfHeader(3, false, 1), "i386"},
        {elfHeader(40, false, 1), "arm"},
        {elfHeader(40, true, 1), "arm"},
        {elfHeader(8), "unknown"},  // MIPS
        {"#!/bin/sh\n", "unknown"},
        {elfHeader(62).substr(0, 19), "unknown"},
        {"", "unknown"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(elfArchitecture(c.header), c.expected);
    }
}

// A package database with one package, "tool", that installed `installedFile`.
class FakeDpkg {
public:
    explicit FakeDpkg(const std::string &installedFile, const std::string &md5, const std::string &installedSizeKiB = "") {
        ::mkdir((dir.path() + "/info").c_str(), 0755);
        writeText(dir.path() + "/info/tool.list", "/.\n/opt\n" + installedFile + "\n");
        writeText(dir.path() + "/info/tool.md5sums", md5 + "  " + installedFile.substr(1) + "\n");
        writeText(dir.path() + "/info/other:amd64.list", "/usr/share/other\n");
        writeText(dir.path() + "/status",
                  "Package: other\nStatus: install ok installed\nVersion: 9\n\n"
                  "Package: tool\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1.2-3\n" +
                      (installedSizeKiB.empty() ? "" : "Installed-Size: " + installedSizeKiB + "\n"));
    }
    std::string root() const { return dir.path(); }

private:
    TempDir dir;
};

class ExecutableFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        binary = files.path() + "/tool";
        writeText(binary, elfHeader(62) + "body");
    }
    TempDir files;
    std::string binary;
};

TEST_F(ExecutableFactsTest, ChecksTheFileAgainstItsPackage) {
    FakeDpkg dpkg(binary, md5Hex(elfHeader(62) + "body"));
    ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
    auto facts = cache.factsForPath(binary);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->signingStatus, "signed");
    EXPECT_EQ(facts->architecture, "x86_64");
    ASSERT_TRUE(facts->owner.has_value());
    EXPECT_EQ(facts->owner->package, "tool");
    EXPECT_EQ(facts->owner->version, "1.2-3");

    cache.factsForPath(binary);
    EXPECT_EQ(cache.computations(), 1u);  // unchanged file: from the cache

    writeText(binary, elfHeader(62) + "tampered");
    EXPECT_EQ(cache.factsForPath(binary)->signingStatus, "unsigned");
    EXPECT_EQ(cache.computations(), 2u);
}

// A process in a mount namespace of its own can run any file under a packaged file's name: only the file
// installed at that path, as this process sees it, is what the package speaks for and is checksummed.
TEST_F(ExecutableFactsTest, OnlyTheFileInstalledAtThePackagedPathIsChecked) {
    const std::string content = elfHeader(62) + "body";
    FakeDpkg dpkg(binary, md5Hex(content), "4");
    ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
    // The same bytes, even, in another file: the name is the package's, the file is not.
    const std::string impostor = files.path() + "/impostor";
    writeText(impostor, content);
    const UniqueFd fd(::open(impostor.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const auto facts = cache.factsFor(fd.get(), binary);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->signingStatus, "unsigned");
    EXPECT_FALSE(facts->owner);
    EXPECT_EQ(cache.checkedBytes(), 0u);

    // What was answered for the file under another name does not stand for the installed one.
    const auto installed = cache.factsForPath(binary);
    ASSERT_TRUE(installed && installed->owner);
    EXPECT_EQ(installed->signingStatus, "signed");
    EXPECT_EQ(installed->owner->installedSizeBytes, std::optional<uint64_t>(4096));
    EXPECT_EQ(cache.checkedBytes(), content.size());
    const UniqueFd real(::open(binary.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(cache.factsFor(real.get(), impostor)->owner);
    EXPECT_EQ(cache.factsForPath(binary)->signingStatus, "signed");
}

// The package is credited to the file a process runs, found through its exe link, and only when that is
// the file installed at the path the link names: a copy run under the packaged name (as a bind mount in a
// namespace of the process's own shows it) is from no package, however alike its bytes.
TEST_F(ExecutableFactsTest, SigningInformationCreditsOnlyTheInstalledFile) {
    const std::string content = elfHeader(62) + "body";
    FakeDpkg dpkg(binary, md5Hex(content), "4");
    const std::string copy = files.path() + "/copy";
    writeText(copy, content);
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 10, .exe = binary});
    tree.addProcess(FakeProcess{.pid = 11, .exe = copy});
    tree.addProcess(FakeProcess{.pid = 12});  // no readable link
    std::string status = FakeProcTree::statusText(FakeProcess{.pid = 10});
    status.replace(status.find("CapEff:"), 24, "CapEff:\t0000000000003000");
    tree.writeFile("10/status", status);
    const ProcFs procFs(tree.root());
    struct Case {
        const char *name;
        int32_t pid;
        std::string path;
        std::optional<std::string> package;
        bool originKnown;
        std::optional<uint64_t> capabilities;  // no file here carries any; the effective set of pid 10 does
    } cases[] = {
        {"runs the installed file", 10, binary, "tool", true, 0x3000},
        {"runs a copy under the packaged name", 11, binary, std::nullopt, true, 0},
        {"link unreadable", 12, binary, std::nullopt, false, 0},
        {"gone", 99, binary, std::nullopt, false, std::nullopt},
        {"the installed file by path", 0, binary, "tool", true, 0},
        {"another file by path", 0, copy, std::nullopt, true, 0},
        {"no file at the path", 0, files.path() + "/none", std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
        const SigningInformation info = querySigningInformation(procFs, cache, c.path, c.pid, ownWorker(), kPatientWaitNs);
        EXPECT_EQ(info.owner ? std::optional(info.owner->package) : std::nullopt, c.package) << c.name;
        EXPECT_EQ(info.originKnown, c.originKnown) << c.name;
        EXPECT_EQ(info.capabilities, c.capabilities) << c.name;
        EXPECT_FALSE(info.timedOut) << c.name;
        // The copy's bytes are never checksummed: no package speaks for it.
        EXPECT_EQ(cache.checkedBytes(), c.package ? content.size() : 0u) << c.name;
    }
    ExecutableFactsCache noDatabase{DpkgDatabase(files.path() + "/no-dpkg")};
    const SigningInformation unknown = querySigningInformation(procFs, noDatabase, binary, 10, ownWorker(), kPatientWaitNs);
    EXPECT_FALSE(unknown.owner);
    EXPECT_FALSE(unknown.originKnown);
    EXPECT_EQ(querySigningInformation(procFs, noDatabase, "", 10, ownWorker(), kPatientWaitNs), SigningInformation{});
}

// A file that does not answer within the wait (here a FIFO that blocks its opener until a writer comes, as a
// hung mount would) gives no answer: "no package" is not what was found, so the caller may ask again.
TEST_F(ExecutableFactsTest, AFileThatDoesNotAnswerInTimeIsNoAnswer) {
    const std::string content = elfHeader(62) + "body";
    FakeDpkg dpkg(binary, md5Hex(content), "4");
    const std::string fifo = files.path() + "/hung";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 10, .exe = fifo});
    const ProcFs procFs(tree.root());
    ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
    const std::shared_ptr<StallTolerantWorker> worker = ownWorker();

    // However short or long the wait, the open never returns while nobody writes.
    const SigningInformation info = querySigningInformation(procFs, cache, binary, 10, worker, 1'000'000);
    EXPECT_TRUE(info.timedOut);
    EXPECT_FALSE(info.owner);
    EXPECT_FALSE(info.originKnown);

    // Let the stuck open go (a writer can open only once the reader waits), so no thread is left behind.
    // The limit only keeps a broken build from hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kPatientWaitNs);
    int writer = -1;
    while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(writer, 0);
    ::close(writer);
    EXPECT_TRUE(worker->waitIdle(kPatientWaitNs));
}

TEST_F(ExecutableFactsTest, OneLookReadsNoMoreThanThePackageCanHoldAndTheCap) {
    struct Case {
        const char *name;
        uint64_t size;
        std::string installedSizeKiB;
        uint64_t cap;
        const char *status;
        uint64_t read;
    } cases[] = {
        {"within both", 3000, "4", 4096, "signed", 3000},
        {"larger than its whole package", 5000, "4", 1u << 20, "unsigned", 0},
        {"larger than the cap", 5000, "", 4096, "unknown", 0},
        {"package size unknown, within the cap", 5000, "", 8192, "signed", 5000},
    };
    for (const Case &c : cases) {
        std::string content = elfHeader(62);
        content.resize(c.size, '\0');
        writeText(binary, content);
        FakeDpkg dpkg(binary, md5Hex(content), c.installedSizeKiB);
        ExecutableFactsCache cache{DpkgDatabase(dpkg.root()), c.cap};
        const auto facts = cache.factsForPath(binary);
        ASSERT_TRUE(facts) << c.name;
        EXPECT_EQ(facts->signingStatus, c.status) << c.name;
        EXPECT_EQ(cache.checkedBytes(), c.read) << c.name;
    }
}

// The installed file, checked once and found signed; `checked` is how it was then.
class ACheckedInstalledFile : public ExecutableFactsTest {
protected:
    void SetUp() override {
        ExecutableFactsTest::SetUp();
        dpkg = std::make_unique<FakeDpkg>(binary, md5Hex(content));
        cache = std::make_unique<ExecutableFactsCache>(DpkgDatabase(dpkg->root()));
        ASSERT_EQ(cache->factsForPath(binary)->signingStatus, "signed");
        ASSERT_EQ(::stat(binary.c_str(), &checked), 0);
    }
    const std::string content = elfHeader(62) + "body";  // as ExecutableFactsTest wrote it
    std::unique_ptr<FakeDpkg> dpkg;
    std::unique_ptr<ExecutableFactsCache> cache;
    struct stat checked {};
};

// Bytes written in place, at the same size, with the modification time set back: only the change time,
// which the kernel alone sets, tells that the file is not what was checked.
TEST_F(ACheckedInstalledFile, RewrittenInPlaceWithItsSizeAndTimeKeptItIsCheckedAgain) {
    {
        const UniqueFd fd(::open(binary.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::pwrite(fd.get(), "evil", 4, static_cast<off_t>(content.size() - 4)), 4);
        const timespec times[2] = {{0, UTIME_OMIT}, checked.st_mtim};
        ASSERT_EQ(::futimens(fd.get(), times), 0);
    }
    struct stat rewritten {};
    ASSERT_EQ(::stat(binary.c_str(), &rewritten), 0);
    ASSERT_EQ(rewritten.st_size, checked.st_size);
    ASSERT_EQ(rewritten.st_mtim.tv_nsec, checked.st_mtim.tv_nsec);
    if (rewritten.st_ctim.tv_sec == checked.st_ctim.tv_sec && rewritten.st_ctim.tv_nsec == checked.st_ctim.tv_nsec) {
        GTEST_SKIP() << "this file system's clock did not move between the check and the rewrite";
    }
    EXPECT_EQ(cache->factsForPath(binary)->signingStatus, "unsigned");
    EXPECT_EQ(cache->computations(), 2u);
}

// A package speaks for a file only while it is installed at its path: once an upgrade put another file
// there, the old one (still run by a process that started before) is from no package.
TEST_F(ExecutableFactsTest, AFileNoLongerInstalledAtItsPathIsNoLongerCreditedToThePackage) {
    const std::string content = elfHeader(62) + "body";
    struct Case {
        const char *name;
        std::function<void(const std::string &folder)> upgrade;
    } cases[] = {
        {"a new file renamed over it",
         [](const std::string &folder) {
             writeText(folder + "/bin/tool.dpkg-new", elfHeader(62) + "body, version 2");
             ASSERT_EQ(::rename((folder + "/bin/tool.dpkg-new").c_str(), (folder + "/bin/tool").c_str()), 0);
         }},
        // The file itself is not touched: what was kept for it is found again.
        {"its folder replaced",
         [](const std::string &folder) {
             ASSERT_EQ(::rename((folder + "/bin").c_str(), (folder + "/bin.old").c_str()), 0);
             ASSERT_EQ(::mkdir((folder + "/bin").c_str(), 0755), 0);
             writeText(folder + "/bin/tool", elfHeader(62) + "body, version 2");
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string folder = files.path() + "/p" + std::to_string(n++);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "/bin").c_str(), 0755), 0);
        const std::string installed = folder + "/bin/tool";
        writeText(installed, content);
        FakeDpkg dpkg(installed, md5Hex(content));
        ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
        const UniqueFd held(::open(installed.c_str(), O_RDONLY | O_CLOEXEC));
        const auto before = cache.factsFor(held.get(), installed);
        ASSERT_TRUE(before && before->owner) << c.name;
        EXPECT_EQ(before->signingStatus, "signed") << c.name;

        c.upgrade(folder);
        const auto after = cache.factsFor(held.get(), installed);
        ASSERT_TRUE(after) << c.name;
        EXPECT_FALSE(after->owner) << c.name;
        EXPECT_EQ(after->signingStatus, "unsigned") << c.name;
        EXPECT_EQ(cache.checkedBytes(), content.size()) << c.name << ": the old file was checksummed again";
        // The new file is the package's.
        EXPECT_TRUE(cache.factsForPath(installed)->owner) << c.name;
    }
}

// An upgrade frees the old file's inode number; a user's next file may be given it, with the old size and
// modification time (both theirs to set), and be shown under the packaged name in a mount namespace of the
// user's own. It is not the file that was checked.
TEST_F(ACheckedInstalledFile, AFileGivenItsFreedInodeNumberIsNotTheFileThatWasChecked) {
    writeText(binary + ".dpkg-new", elfHeader(62) + "body, version 2");
    ASSERT_EQ(::rename((binary + ".dpkg-new").c_str(), binary.c_str()), 0);

    const std::optional<std::string> taken = quillmoor::testing::fileTakingInode(files.path(), checked.st_dev, checked.st_ino);
    if (!taken) GTEST_SKIP() << "this file system handed the freed inode number to none of the new files";
    writeText(*taken, elfHeader(62) + "evil");
    const timespec times[2] = {{0, UTIME_OMIT}, checked.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, taken->c_str(), times, 0), 0);
    const UniqueFd fd(::open(taken->c_str(), O_RDONLY | O_CLOEXEC));
    struct stat impostor {};
    ASSERT_EQ(::fstat(fd.get(), &impostor), 0);
    ASSERT_TRUE(impostor.st_ino == checked.st_ino && impostor.st_size == checked.st_size &&
                impostor.st_mtim.tv_sec == checked.st_mtim.tv_sec && impostor.st_mtim.tv_nsec == checked.st_mtim.tv_nsec);

    const auto facts = cache->factsFor(fd.get(), binary);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->signingStatus, "unsigned");
    EXPECT_FALSE(facts->owner);
}

TEST_F(ExecutableFactsTest, AskersThatComeDuringAComputationWaitForIt) {
    // Large enough that checksumming it outlasts the start of every asker.
    writeText(binary, elfHeader(62) + std::string(24u << 20, 'b'));
    FakeDpkg dpkg(binary, "00000000000000000000000000000000");
    ExecutableFactsCache cache{DpkgDatabase(dpkg.root())};
    constexpr int kAskers = 6;
    std::latch ready(kAskers);
    std::vector<std::optional<ExecutableFacts>> answers(kAskers);
    std::vector<std::thread> askers;
    for (int i = 0; i < kAskers; ++i) {
        askers.emplace_back([&, i] {
            ready.arrive_and_wait();
            answers[i] = cache.factsForPath(binary);
        });
    }
    for (std::thread &t : askers) t.join();
    EXPECT_EQ(cache.computations(), 1u);
    for (const auto &answer : answers) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->signingStatus, "unsigned");
        EXPECT_EQ(*answer, answers.front());
    }
}

TEST_F(ExecutableFactsTest, WithoutPackageOrDatabase) {
    FakeDpkg dpkg("/opt/elsewhere", "00000000000000000000000000000000");
    ExecutableFactsCache withDb{DpkgDatabase(dpkg.root())};
    auto facts = withDb.factsForPath(binary);
    EXPECT_EQ(facts->signingStatus, "unsigned");
    EXPECT_FALSE(facts->owner.has_value());

    ExecutableFactsCache noDb{DpkgDatabase(files.path() + "/none")};
    EXPECT_EQ(noDb.factsForPath(binary)->signingStatus, "unknown");
    EXPECT_FALSE(noDb.factsForPath(files.path()).has_value());  // a folder is no executable
}

TEST_F(ExecutableFactsTest, KeepsAtMostTheNewestEntries) {
    ExecutableFactsCache cache{DpkgDatabase(files.path() + "/none")};
    for (size_t i = 0; i <= ExecutableFactsCache::kMaxEntries; ++i) {
        const std::string path = files.path() + "/f" + std::to_string(i);
        writeText(path, "x");
        cache.factsForPath(path);
    }
    EXPECT_EQ(cache.size(), ExecutableFactsCache::kMaxEntries);
    cache.factsForPath(files.path() + "/f0");  // the least recent went and is computed again
    EXPECT_EQ(cache.computations(), ExecutableFactsCache::kMaxEntries + 2);
}

class FixedResolver final : public ApplicationResolver {
public:
    std::string applicationPathFor(const ApplicationClues &clues) override {
        return "/usr/share/applications/" + applicationIdFor(clues) + ".desktop";
    }
    std::string applicationIdFor(const ApplicationClues &clues) override {
        return "org.example." + clues.executablePath.substr(clues.executablePath.rfind('/') + 1);
    }
};

class SecurityQueries : public ::testing::Test {
protected:
    void SetUp() override {
        writeText(files.path() + "/native", elfHeader(62) + "n");
        writeText(files.path() + "/foreign", elfHeader(std::string_view(buildArchitecture()) == "arm64" ? 62 : 183));
        writeText(files.path() + "/enforce", "1\n");
    }
    void process(int32_t pid, const std::string &exe, const std::string &statusExtra = "") {
        tree.addProcess(FakeProcess{.pid = pid, .exe = exe});
        if (!statusExtra.empty()) {
            tree.writeFile(std::to_string(pid) + "/status", FakeProcTree::statusText(FakeProcess{.pid = pid}) + statusExtra);
        }
    }
    SecurityResult query(int32_t pid) {
        ProcFs procFs(tree.root());
        return SecurityQuery(procFs, cache, &resolver, files.path() + "/enforce", ownWorker(), kPatientWaitNs).query(pid);
    }

    FakeProcTree tree;
    TempDir files;
    ExecutableFactsCache cache{DpkgDatabase(files.path() + "/no-dpkg")};
    FixedResolver resolver;
};

TEST_F(SecurityQueries, ReportsFileAndProcessFacts) {
    process(10, files.path() + "/native");
    SecurityResult plain = query(10);
    ASSERT_TRUE(plain.state.isAvailable());
    EXPECT_EQ(plain.info, (SecurityInfo{"unknown", "", "org.example.native", "x86_64", false, false, false}));

    process(11, files.path() + "/foreign");
    SecurityResult emulated = query(11);
    EXPECT_TRUE(emulated.info.rosetta);
    EXPECT_EQ(emulated.info.architecture,
              std::string(std::string_view(buildArchitecture()) == "arm64" ? "x86_64" : "arm64") + " (emulated)");
}

TEST_F(SecurityQueries, AMachineWithoutANameIsEmulatedLikeTheEngineSays) {
    writeText(files.path() + "/riscv", elfHeader(243) + "r");  // EM_RISCV: foreign to every host we build for
    process(12, files.path() + "/riscv");
    SecurityResult result = query(12);
    ASSERT_TRUE(result.state.isAvailable());
    EXPECT_TRUE(result.info.rosetta);
    EXPECT_EQ(result.info.architecture, "unknown (emulated)");

    writeText(files.path() + "/script", "#!/bin/sh\n");  // no ELF: the build's own, not emulated
    process(13, files.path() + "/script");
    SecurityResult script = query(13);
    EXPECT_FALSE(script.info.rosetta);
    EXPECT_EQ(script.info.architecture, buildArchitecture());
}

TEST_F(SecurityQueries, TheBundleIdentifierIsTheDesktopFileId) {
    const quillmoor::testing::FixtureXdgTree xdg;
    const std::string editor = xdg.addProgram("editor");
    const std::string tool = xdg.addProgram("tool");
    xdg.addEntry("org.example.Editor.desktop", "Exec=" + editor + " %F\n");
    xdg.addEntry("vendor/tool.desktop", "Exec=" + tool + "\n");
    xdg.addEntry("org.example.Paint.desktop", "Exec=/usr/bin/flatpak run org.example.Paint\nX-Flatpak=org.example.Paint\n");
    process(20, editor);
    process(21, tool);
    process(22, "/app/bin/paint");
    tree.writeFile("22/root/.flatpak-info", "[Application]\nname=org.example.Paint\n");
    process(23, files.path() + "/native");
    // Its root names one app, the scope it was put in another: which counts depends on where this
    // program may look.
    xdg.addEntry("org.example.Other.desktop", "Exec=/usr/bin/flatpak run org.example.Other\nX-Flatpak=org.example.Other\n");
    process(24, "/app/bin/paint");
    tree.writeFile("24/root/.flatpak-info", "[Application]\nname=org.example.Other\n");
    tree.writeFile("24/cgroup", "0::/user.slice/app.slice/app-flatpak-org.example.Paint-5678.scope\n");

    const quillmoor::testing::FakeClock clock;
    DesktopEntryIndex index(xdg.dirs(), clock);
    const ProcFs procFs(tree.root());
    const SecurityQuery belowRoots(procFs, cache, &index, files.path() + "/enforce", ownWorker(), kPatientWaitNs,
                                   FlatpakAppSource::rootFolder);
    const SecurityQuery byScope(procFs, cache, &index, files.path() + "/enforce", ownWorker(), kPatientWaitNs,
                                FlatpakAppSource::cgroup);
    const struct {
        int32_t pid;
        std::string belowRoot;
        std::string byScope;
    } cases[] = {{20, "org.example.Editor", "org.example.Editor"},
                 {21, "vendor-tool", "vendor-tool"},
                 {22, "org.example.Paint", ""},
                 {23, "", ""},
                 {24, "org.example.Other", "org.example.Paint"}};
    for (const auto &c : cases) {
        EXPECT_EQ(belowRoots.query(c.pid).info.bundle_id, c.belowRoot) << c.pid;
        EXPECT_EQ(byScope.query(c.pid).info.bundle_id, c.byScope) << c.pid;
    }
}

TEST_F(SecurityQueries, SandboxAndNoNewPrivilegesArePerProcess) {
    struct Case {
        const char *name;
        std::string status;
        std::string attr;
        std::string cgroup;
        bool sandbox;
        bool hardened;
    } cases[] = {
        {"seccomp filter", "Seccomp:\t2\n", "", "", true, false},
        {"strict seccomp is no filter", "Seccomp:\t1\n", "", "", false, false},
        {"no new privileges", "NoNewPrivs:\t1\n", "", "", false, true},
        {"apparmor enforce", "", "firefox (enforce)\n", "", true, false},
        {"apparmor complain", "", "firefox (complain)\n", "", false, false},
        {"apparmor unconfined", "", "unconfined\n", "", false, false},
        {"selinux confined", "", "system_u:system_r:httpd_t:s0", "", true, false},
        {"selinux unconfined", "", "unconfined_u:unconfined_r:unconfined_t:s0", "", false, false},
        // Any user may name a scope so: the name alone sandboxes nothing.
        {"a scope named after a Flatpak app", "", "", "0::/user.slice/app-flatpak-org.example.App-1234.scope\n", false, false},
    };
    int32_t pid = 20;
    for (const Case &c : cases) {
        // A later status line wins over the fixture's defaults.
        const std::string status = FakeProcTree::statusText(FakeProcess{.pid = pid});
        process(pid, files.path() + "/native");
        std::string text = status;
        if (!c.status.empty()) {
            const std::string key = c.status.substr(0, c.status.find(':') + 1);
            text.erase(text.find(key), text.find('\n', text.find(key)) - text.find(key) + 1);
            text += c.status;
        }
        tree.writeFile(std::to_string(pid) + "/status", text);
        if (!c.attr.empty()) {
            tree.writeFile(std::to_string(pid) + "/attr/current", c.attr);
        }
        if (!c.cgroup.empty()) {
            tree.writeFile(std::to_string(pid) + "/cgroup", c.cgroup);
        }
        SecurityResult r = query(pid);
        EXPECT_EQ(r.info.sandbox, c.sandbox) << c.name;
        EXPECT_EQ(r.info.hardened_runtime, c.hardened) << c.name;
        ++pid;
    }
}

// A sandbox is what the kernel shows of a process: a seccomp filter, an enforcing label or a root folder of
// its own. A scope's name is anybody's choice (`systemd-run --user --scope --unit=app-flatpak-ID-N`), so it
// names a Flatpak app only for a process under a root of its own, as Flatpak runs every app; whatever runs
// in the host's root, however its scope is named, is neither sandboxed nor that app.
TEST_F(SecurityQueries, ASandboxAndAFlatpakAppAreWhatTheKernelShows) {
    const quillmoor::testing::FixtureXdgTree xdg;
    xdg.addEntry("org.example.Paint.desktop", "Exec=/usr/bin/flatpak run org.example.Paint\nX-Flatpak=org.example.Paint\n");
    xdg.addEntry("org.example.Other.desktop", "Exec=/usr/bin/flatpak run org.example.Other\nX-Flatpak=org.example.Other\n");
    const std::string scope =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Paint-7.scope\n";
    const std::string hybridScope =
        "12:pids:/user.slice/user-1000.slice\n"
        "1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Paint-7.scope\n"
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Paint-7.scope\n";
    enum class Root { none, hostLink, own, ownNamingOther, ownNamingPaint };
    struct Case {
        const char *name;
        std::string cgroup;
        bool seccomp;
        Root root;
        bool sandbox;
        std::string belowRoot;  // the bundle identifier where this program looks below roots
        std::string byScope;    // where it takes the scope's name
    } cases[] = {
        {"host process", "", false, Root::none, false, "", ""},
        {"host process in a scope named after an app", scope, false, Root::none, false, "", ""},
        {"the same, its root link naming the host's", scope, false, Root::hostLink, false, "", ""},
        {"the same, on hybrid hierarchies", hybridScope, false, Root::hostLink, false, "", ""},
        {"seccomp filter in a scope named after an app", scope, true, Root::none, true, "", ""},
        {"a root of its own, no scope", "", false, Root::own, true, "", ""},
        {"a root of its own in a scope named after an app", hybridScope, false, Root::own, true, "", "org.example.Paint"},
        {"a Flatpak app", scope, true, Root::ownNamingPaint, true, "org.example.Paint", "org.example.Paint"},
        {"a root naming one app, a scope another", scope, false, Root::ownNamingOther, true, "org.example.Other",
         "org.example.Paint"},
    };
    int32_t pid = 40;
    for (const Case &c : cases) {
        const std::string dir = std::to_string(pid);
        std::string status = FakeProcTree::statusText(FakeProcess{.pid = pid});
        if (c.seccomp) status.replace(status.find("Seccomp:\t0"), 10, "Seccomp:\t2");
        process(pid, files.path() + "/native", "");
        tree.writeFile(dir + "/status", status);
        if (!c.cgroup.empty()) tree.writeFile(dir + "/cgroup", c.cgroup);
        switch (c.root) {
        case Root::none: break;
        case Root::hostLink: tree.symlink(dir + "/root", "/"); break;
        case Root::own: ASSERT_EQ(::mkdir((tree.root() + "/" + dir + "/root").c_str(), 0755), 0); break;
        case Root::ownNamingOther: tree.writeFile(dir + "/root/.flatpak-info", "[Application]\nname=org.example.Other\n"); break;
        case Root::ownNamingPaint: tree.writeFile(dir + "/root/.flatpak-info", "[Application]\nname=org.example.Paint\n"); break;
        }
        const quillmoor::testing::FakeClock clock;
        DesktopEntryIndex index(xdg.dirs(), clock);
        const ProcFs procFs(tree.root());
        for (const FlatpakAppSource source : {FlatpakAppSource::rootFolder, FlatpakAppSource::cgroup}) {
            const bool byScope = source == FlatpakAppSource::cgroup;
            const SecurityResult r =
                SecurityQuery(procFs, cache, &index, files.path() + "/enforce", ownWorker(), kPatientWaitNs, source).query(pid);
            ASSERT_TRUE(r.state.isAvailable()) << c.name;
            EXPECT_EQ(r.info.sandbox, c.sandbox) << c.name << (byScope ? " (by scope)" : " (below roots)");
            EXPECT_EQ(r.info.bundle_id, byScope ? c.byScope : c.belowRoot) << c.name << (byScope ? " (by scope)" : " (below roots)");
        }
        ++pid;
    }
}

TEST_F(SecurityQueries, MissingProcessesAndKernelThreads) {
    EXPECT_EQ(query(0).state, CapabilityState::notFound());
    SecurityResult gone = query(99);
    EXPECT_EQ(gone.state, CapabilityState::terminated());
    EXPECT_EQ(gone.info, SecurityInfo{});

    tree.addProcess(FakeProcess{.pid = 2, .ppid = 0, .comm = "kthreadd"});
    SecurityResult kernel = query(2);
    ASSERT_TRUE(kernel.state.isAvailable());
    EXPECT_EQ(kernel.info.architecture, buildArchitecture());
    EXPECT_EQ(kernel.info.signing_status, "unknown");
    EXPECT_TRUE(kernel.info.bundle_id.empty());
}

// A child running `program`, ended when the test ends.
class Child {
public:
    explicit Child(const char *program, const char *argument) : program_(program) {
        char *argv[] = {const_cast<char *>(program), const_cast<char *>(argument), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ), 0);
    }
    ~Child() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Whether it runs its program: it may still be exec'ing. The limit only keeps a broken build from hanging.
    bool waitUntilRunning() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kPatientWaitNs);
        for (;;) {
            std::string exe;
            if (pid_ > 0 && ProcFs().readLink(std::to_string(pid_) + "/exe", exe) == 0 && exe == program_) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::string program_;
    pid_t pid_ = -1;
};

TEST(LiveSecurityQuery, PackagedAndFreshlyBuiltExecutables) {
    if (!DpkgDatabase().available() || ::access("/usr/bin/sleep", X_OK) != 0) {
        GTEST_SKIP() << "no Debian package database here";
    }
    ProcFs procFs;
    ExecutableFactsCache cache;
    Child sleeper("/usr/bin/sleep", "60");
    ASSERT_TRUE(sleeper.waitUntilRunning());
    // Looking a file up in the package database may take long on a busy machine; the facts wait for it here.
    const auto patientQuery = [&](int32_t pid) {
        return SecurityQuery(procFs, cache, nullptr, "/sys/fs/selinux/enforce", nullptr, kPatientWaitNs).query(pid);
    };
    SecurityResult packaged = patientQuery(sleeper.pid());
    ASSERT_TRUE(packaged.state.isAvailable());
    EXPECT_EQ(packaged.info.signing_status, "signed");
    EXPECT_EQ(packaged.info.architecture, buildArchitecture());
    EXPECT_FALSE(packaged.info.rosetta);
    auto owner = cache.factsForPath("/usr/bin/sleep")->owner;
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->package, "coreutils");
    EXPECT_FALSE(owner->version.empty());

    SecurityResult own = patientQuery(static_cast<int32_t>(::getpid()));
    ASSERT_TRUE(own.state.isAvailable());
    EXPECT_EQ(own.info.signing_status, "unsigned");
    EXPECT_EQ(own.info.architecture, buildArchitecture());
}

constexpr const char *kImaAttribute = "security.ima";
// Nine bytes shaped as the start of an IMA signature (type 3, version 2, hash algorithm 4), signed by no key.
const std::string kMadeUpSignature("\x03\x02\x04" "forged", 9);

// The value of attribute `name` of the file at `path`; empty when it has none.
std::string attributeOf(const std::string &path, const char *name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size > 0 ? std::string(value, static_cast<size_t>(size)) : std::string();
}

// A copy of /usr/bin/sleep, which no package installed there, on a tmpfs that an unprivileged user mounted
// in user and mount namespaces of their own, where they may set any security.* attribute: it carries a
// made-up IMA signature. Run as "sleep 300" from the tmpfs, or bound over /usr/bin/sleep in that namespace
// and run as that. The user is nobody when the test runs as root, else the test's own. Killed and reaped
// when the test ends; the tmpfs goes with its namespace.
class SleepOnOwnTmpfs {
public:
    enum class Run { fromTheTmpfs, boundOverThePackagedProgram };
    static constexpr const char *kPackaged = "/usr/bin/sleep";

    explicit SleepOnOwnTmpfs(Run run) : copy_(folder_.path() + "/sleep") {
        // The user mounts on a folder they can reach.
        if (::chmod(folder_.path().c_str(), 0755) != 0) {
            error_ = "cannot open the folder to the user";
            return;
        }
        const std::string program = run == Run::fromTheTmpfs ? copy_ : kPackaged;
        // The child says why it could not run the program, prefixed by 'u' where a user cannot do that
        // here at all; its successful exec closes the channel unsaid.
        child_.emplace([&](int channel) {
            const auto stop = [&](char kind, const char *step) { ReportingChild::tellAndEnd(channel, kind + std::string(step)); };
            if (const NamespaceStep step = becomeRootOfOwnUserNamespace(unprivilegedUser(), CLONE_NEWNS); step.failed) {
                stop(step.refused ? 'u' : 'f', step.failed);
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) stop('u', "private mounts");
            if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "mode=0755") != 0) stop('u', "mounting a tmpfs");
            if (!copyFile(kPackaged, copy_)) stop('f', "copying the program");
            // Some kernels let no user namespace's root set security.ima (Debian 12's refuses it with EPERM):
            // there a user cannot forge the attribute at all.
            if (::setxattr(copy_.c_str(), kImaAttribute, kMadeUpSignature.data(), kMadeUpSignature.size(), 0) != 0) {
                stop(errno == EOPNOTSUPP || errno == EPERM ? 'u' : 'f', "setting the attribute");
            }
            if (run == Run::boundOverThePackagedProgram &&
                ::mount(copy_.c_str(), kPackaged, nullptr, MS_BIND, nullptr) != 0) {
                stop('f', "binding the copy over the packaged program");
            }
            char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
            ::execve(program.c_str(), argv, environ);
            stop('f', "exec");
        });
        const std::string &said = child_->said();
        if (!said.empty()) (said[0] == 'u' ? unavailable_ : error_) = said.substr(1);
    }
    SleepOnOwnTmpfs(const SleepOnOwnTmpfs &) = delete;
    SleepOnOwnTmpfs &operator=(const SleepOnOwnTmpfs &) = delete;

    pid_t pid() const { return child_ ? child_->pid() : -1; }
    // Why a user cannot do this here (no user to become, no user namespaces, no tmpfs in them, or no
    // security.ima of their own on it); empty when they can.
    const std::string &unavailable() const { return unavailable_; }
    // Why the copy does not run otherwise; empty when it does.
    const std::string &error() const { return error_; }

private:
    static bool copyFile(const char *from, const std::string &to) {
        const UniqueFd in(::open(from, O_RDONLY | O_CLOEXEC));
        const UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
        if (!in.valid() || !out.valid()) return false;
        char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(in.get(), buffer, sizeof buffer)) != 0;) {
            if (got < 0 || ::write(out.get(), buffer, static_cast<size_t>(got)) != got) return false;
        }
        return true;
    }

    TempDir folder_;  // outlives the child, whose namespace alone has the tmpfs on it
    std::string copy_;
    std::optional<ReportingChild> child_;
    std::string unavailable_;
    std::string error_;
};

// Whether a file is signed is never what a user can set. Any user may mount a tmpfs in namespaces of their
// own and put any security.* attribute on its files, a made-up IMA signature too: run from there, or bound
// over the packaged program's path, the copy is no package's file and is not signed. The packaged program,
// run meanwhile, still is.
TEST(LiveSecurityQuery, AnAttributeAUserSetMakesNoProgramSigned) {
    ProcFs procFs;
    ExecutableFactsCache cache;  // one for all, as the helper keeps one
    const auto query = [&](pid_t pid) {
        return SecurityQuery(procFs, cache, nullptr, "/sys/fs/selinux/enforce", ownWorker(), kPatientWaitNs).query(pid);
    };
    // Without a package database nothing can be checked; signed is nothing either way.
    const std::string notSigned = cache.databaseAvailable() ? "unsigned" : "unknown";
    const struct Case {
        const char *name;
        SleepOnOwnTmpfs::Run run;
        std::string exeLink;  // empty: somewhere on the tmpfs
    } cases[] = {
        {"run from its tmpfs", SleepOnOwnTmpfs::Run::fromTheTmpfs, ""},
        {"bound over the packaged program", SleepOnOwnTmpfs::Run::boundOverThePackagedProgram, SleepOnOwnTmpfs::kPackaged},
    };
    std::vector<std::unique_ptr<SleepOnOwnTmpfs>> copies;
    for (const Case &c : cases) {
        const SleepOnOwnTmpfs &copy = *copies.emplace_back(std::make_unique<SleepOnOwnTmpfs>(c.run));
        if (!copy.unavailable().empty()) GTEST_SKIP() << "a user cannot set the attribute on a tmpfs of their own here: " << copy.unavailable();
        ASSERT_EQ(copy.error(), "") << c.name;
        // It runs the copy, attribute and all, under the name the case gives.
        const std::string exe = std::to_string(copy.pid()) + "/exe";
        ASSERT_EQ(attributeOf("/proc/" + exe, kImaAttribute), kMadeUpSignature) << c.name;
        std::string link;
        ASSERT_EQ(procFs.readLink(exe, link), 0) << c.name;
        if (!c.exeLink.empty()) {
            EXPECT_EQ(link, c.exeLink) << c.name;
        }

        const SecurityResult result = query(copy.pid());
        ASSERT_TRUE(result.state.isAvailable()) << c.name;
        EXPECT_EQ(result.info.signing_status, notSigned) << c.name;
    }
    if (!cache.databaseAvailable() || ::access(SleepOnOwnTmpfs::kPackaged, X_OK) != 0) {
        GTEST_SKIP() << "no Debian package database here: the packaged program cannot be checked";
    }
    Child packaged(SleepOnOwnTmpfs::kPackaged, "300");
    ASSERT_TRUE(packaged.waitUntilRunning());
    EXPECT_EQ(query(packaged.pid()).info.signing_status, "signed");
}

// A FUSE server answers whatever attribute it is asked for, a made-up IMA signature too: a program it serves,
// which no package installed, is not signed, looked at by its path or run.
TEST(LiveSecurityQuery, AnAttributeAFuseServerAnswersMakesNoProgramSigned) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
    StallingFuseMount mount("/usr/bin/sleep", 1);
    if (!mount.error().empty()) GTEST_SKIP() << "no FUSE mount here: " << mount.error();
    mount.serveAttribute(kImaAttribute, kMadeUpSignature);
    const std::string program = mount.filePath(0);
    ASSERT_EQ(attributeOf(program, kImaAttribute), kMadeUpSignature);
    const FakeDpkg dpkg("/opt/elsewhere", "00000000000000000000000000000000");

    ExecutableFactsCache byPath{DpkgDatabase(dpkg.root())};
    const std::optional<ExecutableFacts> facts = byPath.factsForPath(program);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->signingStatus, "unsigned");

    const Child served(program.c_str(), "300");
    ASSERT_TRUE(served.waitUntilRunning());
    const ProcFs procFs;
    ExecutableFactsCache whenRun{DpkgDatabase(dpkg.root())};
    const SecurityResult result =
        SecurityQuery(procFs, whenRun, nullptr, "/sys/fs/selinux/enforce", ownWorker(), kPatientWaitNs).query(served.pid());
    ASSERT_TRUE(result.state.isAvailable());
    EXPECT_EQ(result.info.signing_status, "unsigned");
}

}  // namespace
}  // namespace quillmoor::native
