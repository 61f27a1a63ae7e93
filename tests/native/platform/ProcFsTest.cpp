/*
 * Checks the reading of a proc-like folder: listing processes, reading files and links, and
 * walking a descriptor folder. Failures come back as errno values, with 0 for success, and the
 * tests tell an error apart from a result that is merely empty. Nearly all run on a fake tree in a
 * temporary folder, so that odd entries can be planted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "FakeProcTree.h"
#include "platform/ProcFs.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

TEST(ProcFs, ListsOnlyNumericEntries) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 1, .ppid = 0});
    tree.addProcess(FakeProcess{.pid = 42});
    tree.writeFile("self/stat", "x");
    tree.writeFile("12ab/stat", "x");
    ProcFs fs(tree.root());
    auto pids = fs.listPids();
    // A folder lists its entries in no fixed order.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int32_t>{1, 42}));
}

TEST(ProcFs, AFolderThatCannotBeReadIsAnErrorNotAnEmptyListing) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 5});
    // A path-only descriptor opens as a folder, but reading its entries fails.
    const int pathOnly = ::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(pathOnly, 0);
    int visited = 0;
    EXPECT_EQ(ProcFs::forEachNumericEntryOfOwned(pathOnly, [&](int32_t, const char *) { ++visited; }), EBADF);
    EXPECT_EQ(visited, 0);
}

TEST(ProcFs, ReadsFilesAndLinksAndReportsErrno) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 7, .comm = "a) (b", .exe = std::string("/usr/bin/thing")});
    ProcFs fs(tree.root());
    std::string out;
    ASSERT_EQ(fs.readFile("7/stat", out), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(out.rfind("7 (a) (b) S 1", 0), 0u);
    ASSERT_EQ(fs.readLink("7/exe", out), 0);
    EXPECT_EQ(out, "/usr/bin/thing");
    // The string still holds the link text from the read before. A failed read must empty it, or a
    // caller could take old contents for new.
    EXPECT_EQ(fs.readFile("8/stat", out), ENOENT);
    EXPECT_TRUE(out.empty());
}

// Both ways of walking, by path and by open descriptor, must give the same links. Entries that are
// passed over do not turn the result into an error.
TEST(ProcFs, WalksTheLinksOfAnFdFolder) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 7});
    tree.symlink("7/fd/0", "/dev/null");
    tree.symlink("7/fd/12", "socket:[99]");
    tree.symlink("7/fd/007", "/not/a/descriptor");  // not a number the kernel writes
    tree.writeFile("7/fd/3", "a file, not a link");  // its link cannot be read: passed over
    ProcFs fs(tree.root());
    using Seen = std::vector<std::pair<int32_t, std::string>>;
    auto sorted = [](Seen seen) {
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const Seen expected = {{0, "/dev/null"}, {12, "socket:[99]"}};

    Seen byPath;
    EXPECT_EQ(fs.forEachLink("7/fd", [&](int32_t fd, const char *name, std::string_view link) {
        // The name handed over is the number's plain decimal form; "007" would come out as 7 and
        // differ from it.
        EXPECT_EQ(std::to_string(fd), name);
        byPath.emplace_back(fd, std::string(link));
    }), 0);
    EXPECT_EQ(sorted(byPath), expected);

    UniqueFd dir = fs.openDir("7/fd");
    ASSERT_TRUE(dir.valid());
    Seen byFd;
    EXPECT_EQ(ProcFs::forEachLinkAt(dir.get(), [&](int32_t fd, const char *, std::string_view link) {
        byFd.emplace_back(fd, std::string(link));
    }), 0);
    EXPECT_EQ(sorted(byFd), expected);

    // When the folder is missing, the errno is returned and the callback is not called at all.
    EXPECT_EQ(fs.forEachLink("8/fd", [](int32_t, const char *, std::string_view) { ADD_FAILURE(); }), ENOENT);
}

TEST(ProcFs, ReadsLargeFilesUpToTheCap) {
    FakeProcTree tree;
    tree.writeFile("big", std::string(100000, 'x'));
    ProcFs fs(tree.root());
    std::string out;
    ASSERT_EQ(fs.readFile("big", out), 0);
    EXPECT_EQ(out.size(), 100000u);
    // Reaching the cap is no error: the read returns 0 with the first 5,000 bytes.
    ASSERT_EQ(fs.readFile("big", out, 5000), 0);
    EXPECT_EQ(out.size(), 5000u);
}

// Opening a FIFO for reading normally waits for a writer, and none comes here: a blocking open
// would hang the test. Without a writer the read finds the end at once, hence success and no
// bytes.
TEST(ProcFs, FifoDoesNotBlock) {
    FakeProcTree tree;
    std::string path = tree.root() + "/fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ProcFs fs(tree.root());
    std::string out;
    EXPECT_EQ(fs.readFile("fifo", out), 0);
    EXPECT_TRUE(out.empty());
}

// Construction on a missing root does not fail by itself. The reason is kept in openError, and
// later reads report it too, while listPids can only return an empty list.
TEST(ProcFs, MissingRootReadsNothing) {
    ProcFs fs("/nonexistent-quillmoor-root");
    EXPECT_EQ(fs.openError(), ENOENT);
    EXPECT_TRUE(fs.listPids().empty());
    std::string out;
    EXPECT_EQ(fs.readFile("1/stat", out), ENOENT);
}

}  // namespace
}  // namespace quillmoor::native
