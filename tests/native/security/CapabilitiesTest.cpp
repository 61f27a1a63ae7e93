#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeProcTree.h"
#include "introspection/TaskSummary.h"
#include "OwnUserNamespace.h"
#include "platform/Clock.h"
#include "platform/StallTolerantWorker.h"
#include "qlm/qlm_detail.h"
#include "security/Capabilities.h"
#include "security/SigningInformation.h"

extern char **environ;

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::NamespaceStep;
using quillmoor::testing::NamespaceUser;
using quillmoor::testing::ReportingChild;
using quillmoor::testing::TempDir;
using quillmoor::testing::becomeRootOfOwnUserNamespace;
using quillmoor::testing::unprivilegedUser;
using Scope = FileCapabilities::Scope;

constexpr uint64_t kNetRaw = uint64_t{1} << 13;
constexpr uint64_t kSysAdmin = uint64_t{1} << 21;
constexpr uint64_t kMacOverride = uint64_t{1} << 32;
constexpr const char *kAttribute = "security.capability";

// A bound for a hang, not a pace.
constexpr uint64_t kPatientWaitNs = 120'000'000'000u;
std::shared_ptr<StallTolerantWorker> ownWorker() { return std::make_shared<StallTolerantWorker>(SystemClock::instance()); }

// An attribute's value: the revision and flags word, then 32-bit words, all little-endian.
std::string attribute(uint32_t magic, const std::vector<uint32_t> &words) {
    std::string value;
    const auto append = [&](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) value += static_cast<char>((word >> shift) & 0xff);
    };
    append(magic);
    for (const uint32_t word : words) append(word);
    return value;
}

// Revision 2 with the effective flag, as setcap writes "+ep": a user who is root of their own namespace
// writes this too, and the kernel stores it as revision 3 with their uid as the root.
std::string revision2(uint64_t permitted) {
    return attribute(0x02000001u, {static_cast<uint32_t>(permitted), 0, static_cast<uint32_t>(permitted >> 32), 0});
}

// A reading in a form that crosses a channel, compares whole and reads plainly in a failure.
std::string described(const std::optional<FileCapabilities> &caps) {
    if (!caps) return "absent";
    char text[80];
    std::snprintf(text, sizeof text, "permitted %#llx, scope %d, root %u", static_cast<unsigned long long>(caps->permitted),
                  static_cast<int>(caps->scope), caps->rootUid);
    return text;
}

TEST(FileCapabilityAttribute, EachFormTheKernelRunsAndNoOther) {
    const auto holdsHere = [](uint64_t permitted) { return FileCapabilities{permitted, Scope::here, 0}; };
    struct Case {
        const char *name;
        std::string value;
        std::optional<FileCapabilities> expected;
    } cases[] = {
        {"revision 1", attribute(0x01000001u, {uint32_t{kNetRaw}, 0}), holdsHere(kNetRaw)},
        {"revision 1 without the effective flag", attribute(0x01000000u, {uint32_t{kNetRaw}, 0}), holdsHere(kNetRaw)},
        {"revision 2, both halves", attribute(0x02000001u, {uint32_t{kSysAdmin}, 0, 1, 0}), holdsHere(kSysAdmin | kMacOverride)},
        {"revision 2 without the effective flag", attribute(0x02000000u, {uint32_t{kSysAdmin}, 0, 1, 0}),
         holdsHere(kSysAdmin | kMacOverride)},
        {"revision 2 with flag bits the kernel ignores", attribute(0x020000feu, {uint32_t{kNetRaw}, 0, 0, 0}), holdsHere(kNetRaw)},
        {"an inheritable set alone grants nothing", attribute(0x02000001u, {0, uint32_t{kNetRaw}, 0, 1}), holdsHere(0)},
        {"revision 3 for this namespace's root", attribute(0x03000001u, {uint32_t{kNetRaw}, 0, 0, 0, 0}), holdsHere(kNetRaw)},
        {"revision 3 for another root", attribute(0x03000001u, {uint32_t{kNetRaw | kSysAdmin}, 0, 0, 0, 1101}),
         FileCapabilities{kNetRaw | kSysAdmin, Scope::namespaceRoot, 1101}},
        {"revision 3 without the effective flag", attribute(0x03000000u, {0, 0, 1, 0, 65534}),
         FileCapabilities{kMacOverride, Scope::namespaceRoot, 65534}},
        // Anything else the kernel refuses to run.
        {"empty", "", std::nullopt},
        {"shorter than its revision word", std::string("\x01\x00\x00", 3), std::nullopt},
        {"no revision", attribute(0x00000001u, {uint32_t{kNetRaw}, 0}), std::nullopt},
        {"an unknown revision", attribute(0x04000001u, {uint32_t{kNetRaw}, 0, 0, 0, 0}), std::nullopt},
        {"revision 1 of revision 2's size", attribute(0x01000001u, {uint32_t{kNetRaw}, 0, 0, 0}), std::nullopt},
        {"revision 2 of revision 1's size", attribute(0x02000001u, {uint32_t{kNetRaw}, 0}), std::nullopt},
        {"revision 2 of revision 3's size", attribute(0x02000001u, {uint32_t{kNetRaw}, 0, 0, 0, 0}), std::nullopt},
        {"revision 3 without its root", attribute(0x03000001u, {uint32_t{kNetRaw}, 0, 0, 0}), std::nullopt},
        {"revision 2 and a byte", revision2(kNetRaw) + '\0', std::nullopt},
        {"revision 3 and a byte", attribute(0x03000001u, {uint32_t{kNetRaw}, 0, 0, 0, 1101}) + '\0', std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(described(parseFileCapabilities(c.value)), described(c.expected)) << c.name;
    }
}

// A folder every user may enter, with a copy of sleep (which has no attribute) per name asked for.
class Executables {
public:
    Executables() { std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755)); }
    const std::string &folder() const { return folder_.path(); }
    std::string copy(const std::string &name) const {
        const std::string path = folder_.path() + "/" + name;
        std::filesystem::copy_file("/usr/bin/sleep", path);
        std::filesystem::permissions(path, std::filesystem::perms(0755));
        return path;
    }

private:
    TempDir folder_;
};

// Sets `value` on the file at `path` (given to `user` first when the test is root) from a user namespace
// whose root is `user`, as such a root may. Empty when set; otherwise why not, prefixed by 'u' where this
// system refuses it to anybody.
std::string setAsRootOfOwnNamespace(NamespaceUser user, const std::string &path, const std::string &value) {
    if (::geteuid() == 0 && ::chown(path.c_str(), user.uid, user.gid) != 0) return "fgiving the file to the user";
    const ReportingChild child([&](int channel) {
        if (const NamespaceStep step = becomeRootOfOwnUserNamespace(user); step.failed) {
            ReportingChild::tellAndEnd(channel, (step.refused ? "u" : "f") + std::string(step.failed));
        }
        if (::setxattr(path.c_str(), kAttribute, value.data(), value.size(), 0) != 0) {
            // A file system without the attribute, or a kernel without namespaced file capabilities.
            const bool refused = errno == EOPNOTSUPP || errno == EPERM || errno == EINVAL;
            ReportingChild::tellAndEnd(channel, refused ? "usetting security.capability" : "fsetting security.capability");
        }
    });
    return child.said();
}

std::optional<FileCapabilities> readAt(const std::string &path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.valid() ? fileCapabilities(file.get()) : std::nullopt;
}

// The kernel hands the attribute to each reader as its user namespace sees it: a set for a user's own
// namespace is theirs alone (the host is told whose it is, a namespace of another root only that it is
// another's), a set the host's root gave holds in every namespace below the host's.
TEST(FileCapabilitiesAsRead, EachReaderIsShownWhereTheSetHolds) {
    if (::geteuid() != 0) GTEST_SKIP() << "a capability the host grants and a second user need root";
    const NamespaceUser owner = unprivilegedUser();
    const NamespaceUser other{owner.uid - 1, owner.gid - 1};
    const Executables executables;
    const std::string none = executables.copy("none"), host = executables.copy("host"), users = executables.copy("users");
    if (const std::string value = revision2(kNetRaw); ::setxattr(host.c_str(), kAttribute, value.data(), value.size(), 0) != 0) {
        if (errno == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no security.capability";
        FAIL() << std::strerror(errno);
    }
    if (const std::string why = setAsRootOfOwnNamespace(owner, users, revision2(kNetRaw | kSysAdmin)); !why.empty()) {
        if (why[0] == 'u') GTEST_SKIP() << why.substr(1);
        FAIL() << why.substr(1);
    }
    const auto inNamespaceOf = [](NamespaceUser user, const std::string &path) {
        const ReportingChild child([&](int channel) {
            if (const NamespaceStep step = becomeRootOfOwnUserNamespace(user); step.failed) {
                ReportingChild::tellAndEnd(channel, step.failed);
            }
            const std::string reading = described(readAt(path));
            (void)!::write(channel, reading.data(), reading.size());
        });
        return child.said();
    };
    const FileCapabilities nothing{};
    const struct Case {
        const char *reader;
        std::optional<NamespaceUser> namespaceRoot;  // none: this program, on the host
        std::string path;
        FileCapabilities expected;
    } cases[] = {
        {"the host", std::nullopt, none, nothing},
        {"the host", std::nullopt, host, {kNetRaw, Scope::here, 0}},
        {"the host", std::nullopt, users, {kNetRaw | kSysAdmin, Scope::namespaceRoot, owner.uid}},
        {"the owner's namespace", owner, none, nothing},
        {"the owner's namespace", owner, host, {kNetRaw, Scope::here, 0}},
        {"the owner's namespace", owner, users, {kNetRaw | kSysAdmin, Scope::here, 0}},
        {"another user's namespace", other, none, nothing},
        {"another user's namespace", other, host, {kNetRaw, Scope::here, 0}},
        {"another user's namespace", other, users, {0, Scope::unnamedNamespace, 0}},
    };
    for (const Case &c : cases) {
        const std::string reading = c.namespaceRoot ? inNamespaceOf(*c.namespaceRoot, c.path) : described(readAt(c.path));
        EXPECT_EQ(reading, described(c.expected)) << c.reader << " reading " << c.path;
    }
}

// Whether process `pid` runs a program by the name `comm` and sleeps in it: its exec is over.
bool sleepsIn(pid_t pid, const std::string &comm) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kPatientWaitNs);
    const ProcFs procFs;
    for (;;) {
        std::string name, status;
        if (procFs.readFile(std::to_string(pid) + "/comm", name, 64) == 0 && name == comm + "\n" &&
            procFs.readFile(std::to_string(pid) + "/status", status, 64 * 1024) == 0 &&
            statusField(status, "State").substr(0, 1) == "S") {
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A user who is root of their own user namespace gives a copy of sleep cap_net_raw and cap_sys_admin; on the
// host that set grants nothing (the process running it there holds none), and is said apart with the uid
// whose namespaces it holds in, never as the process's.
TEST(FileCapabilitiesAsRead, AUsersNamespacedSetGrantsTheHostNothing) {
    const NamespaceUser user = unprivilegedUser();
    const Executables executables;
    const std::string copy = executables.copy("nscap-sleep");
    if (const std::string why = setAsRootOfOwnNamespace(user, copy, revision2(kNetRaw | kSysAdmin)); !why.empty()) {
        if (why[0] == 'u') GTEST_SKIP() << why.substr(1);
        FAIL() << why.substr(1);
    }
    // The kernel keeps it as a revision 3 attribute naming the user as the root it holds for.
    char stored[32];
    const ssize_t size = ::getxattr(copy.c_str(), kAttribute, stored, sizeof stored);
    ASSERT_EQ(std::string(stored, static_cast<size_t>(std::max<ssize_t>(size, 0))),
              attribute(0x03000001u, {uint32_t{kNetRaw | kSysAdmin}, 0, 0, 0, user.uid}));

    // The user runs it on the host.
    const ReportingChild run([&](int channel) {
        if (!quillmoor::testing::becomeUser(user)) ReportingChild::tellAndEnd(channel, "becoming the user");
        char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("300"), nullptr};
        ::execve(copy.c_str(), argv, environ);
        ReportingChild::tellAndEnd(channel, "exec");
    });
    ASSERT_EQ(run.said(), "");
    ASSERT_TRUE(sleepsIn(run.pid(), "nscap-sleep"));
    const ProcFs procFs;
    ASSERT_EQ(effectiveCapabilities(procFs, run.pid()), 0u);

    ExecutableFactsCache cache{DpkgDatabase(executables.folder() + "/no-dpkg")};
    const SigningInformation info = querySigningInformation(procFs, cache, copy, run.pid(), ownWorker(), kPatientWaitNs);
    EXPECT_EQ(info.capabilities, 0u);
    EXPECT_EQ(described(info.elsewhere), described(FileCapabilities{kNetRaw | kSysAdmin, Scope::namespaceRoot, user.uid}));

    // The same through the C interface, which the inspector reads. Its file worker waits only so long on a
    // busy machine; once it is idle a query asks again (bounds for a worker that never ends, not a pace).
    QlmSigningInformation *record = qlm_query_signing_information(copy.c_str(), run.pid());
    for (int i = 0; i < 10 && record->file_timed_out != 0; ++i) {
        qlm_signing_information_destroy(record);
        StallTolerantWorker::shared()->waitIdle(60'000'000'000u);
        record = qlm_query_signing_information(copy.c_str(), run.pid());
    }
    ASSERT_EQ(record->file_timed_out, 0);
    EXPECT_EQ(record->capabilities_known, 1);
    EXPECT_STREQ(record->capabilities, "");
    EXPECT_EQ(record->file_capabilities_scope, QLM_FILE_CAPS_NAMESPACE_ROOT);
    EXPECT_EQ(record->file_capabilities_root_uid, user.uid);
    EXPECT_STREQ(record->file_capabilities, "cap_net_raw,cap_sys_admin");
    qlm_signing_information_destroy(record);
}

// What a process is said to hold: its effective set with what its file grants here; a set its file grants
// only elsewhere is kept apart, and only when it grants something.
TEST(SigningInformationCapabilities, WhatHoldsHereAndWhatOnlyElsewhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting security.capability on the host needs CAP_SETFCAP";
    const Executables executables;
    struct File {
        std::string path;
        std::string value;  // empty: none
    };
    const File files[] = {
        {executables.copy("plain"), ""},
        {executables.copy("raw"), revision2(kNetRaw)},
        {executables.copy("theirs"), attribute(0x03000001u, {uint32_t{kSysAdmin}, 0, 0, 0, 1101})},
        {executables.copy("theirs-empty"), attribute(0x03000001u, {0, uint32_t{kSysAdmin}, 0, 0, 1101})},
    };
    for (const File &f : files) {
        if (!f.value.empty() && ::setxattr(f.path.c_str(), kAttribute, f.value.data(), f.value.size(), 0) != 0) {
            if (errno == EOPNOTSUPP) GTEST_SKIP() << "this file system keeps no security.capability";
            FAIL() << f.path << ": " << std::strerror(errno);
        }
    }
    constexpr uint64_t kKill = uint64_t{1} << 5;
    struct Case {
        const char *name;
        size_t file;
        uint64_t effective;
        std::optional<uint64_t> capabilities;
        std::optional<FileCapabilities> elsewhere;
    } cases[] = {
        {"nothing anywhere", 0, 0, 0, std::nullopt},
        {"the process's own", 0, kKill, kKill, std::nullopt},
        {"the file's, here", 1, kKill, kKill | kNetRaw, std::nullopt},
        {"the file's, only where uid 1101 is root", 2, kKill, kKill, FileCapabilities{kSysAdmin, Scope::namespaceRoot, 1101}},
        {"a set for elsewhere that grants nothing", 3, 0, 0, std::nullopt},
    };
    FakeProcTree tree;
    int32_t pid = 10;
    for (const Case &c : cases) {
        tree.addProcess(FakeProcess{.pid = pid, .exe = files[c.file].path});
        std::string status = FakeProcTree::statusText(FakeProcess{.pid = pid});
        char effective[17];
        std::snprintf(effective, sizeof effective, "%016llx", static_cast<unsigned long long>(c.effective));
        status.replace(status.find("CapEff:\t") + 8, 16, effective);
        tree.writeFile(std::to_string(pid) + "/status", status);
        ExecutableFactsCache cache{DpkgDatabase(tree.root() + "/no-dpkg")};
        const SigningInformation info =
            querySigningInformation(ProcFs(tree.root()), cache, files[c.file].path, pid, ownWorker(), kPatientWaitNs);
        EXPECT_EQ(info.capabilities, c.capabilities) << c.name;
        EXPECT_EQ(described(info.elsewhere), described(c.elsewhere)) << c.name;
        ++pid;
    }
}

}  // namespace
}  // namespace quillmoor::native
