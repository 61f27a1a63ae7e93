#include "network/SocketOwnerIndex.h"

#include <gtest/gtest.h>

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

    ProcFs proc(tree.root());
    SocketOwnerIndex index(proc);
    index.rebuild({5001, 5002, 5004, 6000});

    struct Case {
        uint64_t inode;
        std::optional<ProcessKey> owner;
    };
    for (const Case &c : std::vector<Case>{{5001, ProcessKey{100, 1111}},
                                           {5002, ProcessKey{100, 1111}},
                                           {5003, std::nullopt},
                                           {5004, std::nullopt},
                                           {6000, std::nullopt}}) {
        EXPECT_EQ(index.ownerOf(c.inode), c.owner) << c.inode;
    }
    EXPECT_EQ(index.startTicks(200), 2222u);
    EXPECT_EQ(index.startTicks(400), std::nullopt);
    EXPECT_EQ(index.startTicks(999), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::native
