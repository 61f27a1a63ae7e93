/*
 * Checks which process a socket inode is attributed to, and how much of the process tree is read
 * to find out. Each test builds a fake proc folder, opens a ProcFs on its root and hands that to a
 * SocketOwnerIndex. A refresh with the set of wanted inodes comes first, and ownerOf then answers
 * from what the index holds. The later tests change the folder between refreshes of one index, so
 * each step depends on the state the earlier steps left, and they watch the walkCount and
 * foldersRead counters.
 */
#include "network/SocketOwnerIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "FakeProcTree.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

TEST(SocketOwnerIndexTest, FindsTheHolderOfEachWantedSocket) {
    FakeProcTree tree;
    auto add = [&](int32_t pid, uint64_t start, std::string comm) {
        FakeProcess p;
        p.pid = pid;
        p.starttimeTicks = start;
        p.comm = std::move(comm);
        tree.addProcess(p);
    };
    add(100, 1111, "a) (b");  // a name that looks like the end of the name field
    add(200, 2222, "worker");
    add(300, 3333, "other");
    tree.symlink("100/fd/3", "socket:[5001]");
    tree.symlink("100/fd/4", "/home/user/file");
    tree.symlink("100/fd/5", "socket:[5002]");
    tree.symlink("200/fd/7", "socket:[5001]");  // shared after a fork: the lower pid holds it
    tree.symlink("300/fd/1", "socket:[5003]");  // not wanted
    tree.symlink("300/fd/2", "pipe:[5004]");
    tree.writeFile("400/stat", "garbage");      // a process folder without fd
    // A parent and the children it forked share one socket: the parent holds it, whichever order the folder
    // lists them in.
    tree.symlink("100/fd/6", "socket:[5005]");
    // The children's start times run from 3101 to 3116, all later than the parent's 1111, and
    // their pids all lie above 100, so the parent is both the oldest and the lowest-numbered
    // holder.
    for (int32_t child = 101; child <= 116; ++child) {
        add(child, 3000 + static_cast<uint64_t>(child), "child");
        tree.symlink(std::to_string(child) + "/fd/3", "socket:[5005]");
    }

    ProcFs proc(tree.root());
    SocketOwnerIndex index(proc);
    // 5004 is asked for although only a pipe bears that number, and 6000 although nothing does:
    // both must stay without an owner. 5003 is a real socket left out of the set, so it gets no
    // answer either.
    index.refresh({5001, 5002, 5004, 5005, 6000});

    struct Case {
        uint64_t inode;
        std::optional<ProcessKey> owner;
    };
    for (const Case &c : std::vector<Case>{{5001, ProcessKey{100, 1111}},
                                           {5002, ProcessKey{100, 1111}},
                                           {5003, std::nullopt},
                                           {5004, std::nullopt},
                                           {5005, ProcessKey{100, 1111}},
                                           {6000, std::nullopt}}) {
        EXPECT_EQ(index.ownerOf(c.inode), c.owner) << c.inode;
    }
    // Start times are known for processes that own none of the wanted sockets: 200 lost 5001 to
    // 100 and still has one. An unparsable stat (400) and an absent process (999) both give no
    // value, not zero.
    EXPECT_EQ(index.startTicks(200), 2222u);
    EXPECT_EQ(index.startTicks(400), std::nullopt);
    EXPECT_EQ(index.startTicks(999), std::nullopt);
}

// A walk is due when a wanted socket is new, when a known holder has gone or its pid has another
// start time, and after a fixed number of refreshes. A socket already searched for in vain is no
// reason for one.
TEST(SocketOwnerIndexTest, WalksAgainOnlyWhenTheAnswerCanHaveChanged) {
    FakeProcTree tree;
    for (int32_t pid : {100, 200, 300}) {
        FakeProcess p;
        p.pid = pid;
        p.starttimeTicks = static_cast<uint64_t>(pid) * 10;
        tree.addProcess(p);
    }
    tree.symlink("100/fd/3", "socket:[1]");
    tree.symlink("200/fd/3", "socket:[1]");
    ProcFs proc(tree.root());
    SocketOwnerIndex index(proc);

    struct Step {
        const char *what;
        std::function<void()> change;
        std::unordered_set<uint64_t> wanted;
        // Total since the index was made, not the walks of this step alone.
        uint64_t walks;
        uint64_t inode;
        std::optional<ProcessKey> owner;
    };
    // The steps run in order on one index. The third wants only 9, so in the fourth both 1 and 2
    // are wanted anew. That is why socket 1 moves from 100, found at first sight, to 200: the
    // search from the newest start time down meets 300 (3000), then 200 (2000), before it gets to
    // 100 (1000).
    const std::vector<Step> steps = {
        {"first sight walks", [] {}, {1, 9}, 1, 1, ProcessKey{100, 1000}},
        {"nothing new", [] {}, {1, 9}, 1, 1, ProcessKey{100, 1000}},
        {"an unowned socket does not walk again", [] {}, {9}, 1, 9, std::nullopt},
        {"a new socket walks", [&] { tree.symlink("300/fd/4", "socket:[2]"); }, {1, 2}, 2, 2, ProcessKey{300, 3000}},
        {"the search found the other socket at the newest holder", [] {}, {1, 2}, 2, 1, ProcessKey{200, 2000}},
        // Looked for from the newest process down, the shared socket is found at the forked child first.
        {"a holder that exits walks: the other holder holds it now", [&] { tree.removeProcess(200); }, {1, 2}, 3, 1,
         ProcessKey{100, 1000}},
        {"a holder replaced by a reused pid walks",
         [&] {
             FakeProcess p;
             // The same pid with start time 7777 instead of 1000 is another process. Its
             // descriptor is removed as well, so socket 1 has no holder left and the old answer
             // must not survive.
             p.pid = 100;
             p.starttimeTicks = 7777;
             tree.addProcess(p);
             tree.remove("100/fd/3");
         },
         {1, 2}, 4, 1, std::nullopt},
    };
    for (const Step &step : steps) {
        step.change();
        index.refresh(step.wanted);
        EXPECT_EQ(index.walkCount(), step.walks) << step.what;
        EXPECT_EQ(index.ownerOf(step.inode), step.owner) << step.what;
    }
    // The periodic walk comes even when nothing asks for it.
    for (uint32_t i = 0; i < SocketOwnerIndex::kWalkEvery; ++i) index.refresh({1, 2});
    // Four walks came from the steps. The kWalkEvery refreshes above, with nothing changed, add
    // exactly one.
    EXPECT_EQ(index.walkCount(), 5u);
}

// The map is kept: a new socket is looked for in new processes first, then from the most recently
// started down, and no further than where it is.
TEST(SocketOwnerIndexTest, ANewSocketIsLookedForWhereItMostLikelyIsAndNoFurther) {
    FakeProcTree tree;
    std::unordered_set<uint64_t> wanted;
    for (int32_t pid = 1; pid <= 40; ++pid) {
        // Pid and start time are equal here, so the highest pid is also the newest process.
        tree.addProcess(FakeProcess{.pid = pid, .starttimeTicks = static_cast<uint64_t>(pid)});
        tree.symlink(std::to_string(pid) + "/fd/3", "socket:[" + std::to_string(1000 + pid) + "]");
        wanted.insert(static_cast<uint64_t>(1000 + pid));
    }
    ProcFs proc(tree.root());
    SocketOwnerIndex index(proc);
    index.refresh(wanted);
    ASSERT_EQ(index.foldersRead(), 40u);  // first sight: everything

    struct Step {
        const char *what;
        int32_t pid;
        bool newProcess;
        uint64_t folders;  // read by this refresh
    };
    // Process 50 is new and is read first: 1 folder. A new socket at 40 is then looked for in 50
    // and 40: 2 folders. One at 3 takes 50 and then 40 down to 3, which is 1 + 38 = 39 folders.
    for (const Step &step : std::vector<Step>{{"a new process's socket", 50, true, 1},
                                              {"the newest process's", 40, false, 2},
                                              {"an old process's", 3, false, 39},
                                              {"nothing new", 0, false, 0}}) {
        if (step.pid != 0) {
            if (step.newProcess) {
                // Start time 500 lies above the other forty, so in the later steps this process is
                // the first one searched.
                tree.addProcess(FakeProcess{.pid = step.pid, .starttimeTicks = 500});
            }
            tree.symlink(std::to_string(step.pid) + "/fd/9", "socket:[" + std::to_string(7000 + step.pid) + "]");
            wanted.insert(static_cast<uint64_t>(7000 + step.pid));
        }
        // The counter runs on over the index's life, so a step's cost is the difference across its
        // refresh.
        const uint64_t before = index.foldersRead();
        index.refresh(wanted);
        EXPECT_EQ(index.foldersRead() - before, step.folders) << step.what;
        if (step.pid != 0) {
            ASSERT_TRUE(index.ownerOf(static_cast<uint64_t>(7000 + step.pid))) << step.what;
            EXPECT_EQ(index.ownerOf(static_cast<uint64_t>(7000 + step.pid))->pid, step.pid) << step.what;
        }
    }
}

}  // namespace
}  // namespace quillmoor::native
