/*
 * Checks how a pid listing chooses between reading everything, reusing the previous list and
 * looking only for newer pids, and that the resulting lists are right. The choice is tested first
 * as a plain function of the last pid in loadavg, then through a fake tree, and last on the live
 * /proc with a forked child. Each listing is given the previous poll's list, so calls build on one
 * another and their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "enumeration/PidListing.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using Kind = PidListing::Kind;

TEST(PidListing, PlansFromTheLastPidHandedOut) {
    struct Case {
        const char *what;
        std::optional<int32_t> before;
        std::optional<int32_t> now;
        bool positionsKnown;
        uint64_t pollsSinceFull;
        Kind expected;
    };
    // The counter holds the polls since the last full listing, so at kFullListingPolls - 1 the
    // current poll is the one that must be full.
    const uint64_t due = PidListing::kFullListingPolls - 1;
    // A due full listing wins over everything else. Otherwise an equal last pid means nothing was
    // created, and a higher one (500 to 520) allows looking above the old one, provided folder
    // positions are known. A lower one (32000 to 310) means pids started over, so new ones may be
    // anywhere.
    const std::vector<Case> cases = {
        {"first listing", std::nullopt, 500, true, 0, Kind::full},
        {"loadavg unreadable", 500, std::nullopt, true, 0, Kind::full},
        {"nothing created", 500, 500, true, 3, Kind::unchanged},
        {"nothing created, positions unknown", 500, 500, false, 3, Kind::unchanged},
        {"created", 500, 520, true, 3, Kind::above},
        {"created, positions unknown", 500, 520, false, 3, Kind::full},
        {"counter wrapped", 32000, 310, true, 3, Kind::full},
        {"full listing due", 500, 500, true, due, Kind::full},
        {"full listing due, created", 500, 520, true, due, Kind::full},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PidListing::plan(c.before, c.now, c.positionsKnown, c.pollsSinceFull), c.expected) << c.what;
    }
}

TEST(PidListing, ReadsTheLastPidFromLoadavg) {
    EXPECT_EQ(PidListing::parseLastPid("0.55 3.80 6.95 2/171 12763\n"), 12763);
    EXPECT_EQ(PidListing::parseLastPid("0.00 0.00 0.00 1/1 1"), 1);
    // Rejected are a missing or non-numeric last field, a negative pid, a fourth field without its
    // slash, and 99999999999, which does not fit in 32 bits.
    for (const char *bad : {"", "\n", "0.55 3.80 6.95 2/171", "0.55 3.80 6.95 2/171 x12", "0.55 3.80 6.95 2/171 -4",
                            "0.55 3.80 6.95 171 12763", "0.55 3.80 6.95 2/171 99999999999"}) {
        EXPECT_EQ(PidListing::parseLastPid(bad), std::nullopt) << bad;
    }
}

class FakeListing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const int32_t pid : {1, 20, 30}) {
            tree.addProcess(FakeProcess{.pid = pid});
        }
    }
    void setLastPid(int32_t pid) { tree.writeFile("loadavg", "0.00 0.00 0.00 1/3 " + std::to_string(pid) + "\n"); }
    // Keeps each result as the next call's previous list, as successive polls would.
    std::vector<int32_t> list(PidListing &listing) {
        std::vector<int32_t> out;
        EXPECT_EQ(listing.list(previous, out), 0);
        previous = out;
        return out;
    }

    FakeProcTree tree;
    std::vector<int32_t> previous;
};

TEST_F(FakeListing, SkipsTheListingWhileNoProcessWasCreated) {
    // The link must name this very process: that shows the tree's pids and loadavg belong to the
    // same pid namespace, without which every listing is full.
    tree.symlink("self", std::to_string(::getpid()));
    setLastPid(30);
    ProcFs fs(tree.root());
    PidListing listing(fs);
    EXPECT_EQ(list(listing), (std::vector<int32_t>{1, 20, 30}));
    EXPECT_EQ(listing.lastKind(), Kind::full);

    // What the previous poll read is read again, ended processes included (their reads fail).
    tree.removeProcess(20);
    EXPECT_EQ(list(listing), (std::vector<int32_t>{1, 20, 30}));
    EXPECT_EQ(listing.lastKind(), Kind::unchanged);

    // A fake tree's folder positions do not follow pids: a new pid means a full listing.
    tree.addProcess(FakeProcess{.pid = 40});
    setLastPid(40);
    // The full listing also drops pid 20, which the reused list still carried.
    EXPECT_EQ(list(listing), (std::vector<int32_t>{1, 30, 40}));
    EXPECT_EQ(listing.lastKind(), Kind::full);

    // And every kFullListingPolls polls whatever loadavg says.
    tree.addProcess(FakeProcess{.pid = 35});
    uint64_t polls = 0;
    // Pid 35 lies below the last pid 40 and loadavg has not changed, so only the periodic full
    // listing can find it. The loop counts the polls that miss it and stops at the limit, so it
    // ends even if the pid is never found.
    while (list(listing) != std::vector<int32_t>{1, 30, 35, 40} && polls < PidListing::kFullListingPolls) {
        ++polls;
    }
    EXPECT_LT(polls, PidListing::kFullListingPolls);
}

TEST_F(FakeListing, ListsEverythingEveryPollForAnotherPidNamespace) {
    setLastPid(30);  // no "self" naming this process: loadavg counts another namespace's pids
    ProcFs fs(tree.root());
    PidListing listing(fs);
    // The first listing is full in any case; the second one is what this test is about.
    list(listing);
    // Loadavg still says 30, so a listing that relied on it would reuse the old list and miss pid
    // 25.
    tree.addProcess(FakeProcess{.pid = 25});
    EXPECT_EQ(list(listing), (std::vector<int32_t>{1, 20, 25, 30}));
    EXPECT_EQ(listing.lastKind(), Kind::full);
}

TEST(PidListing, FindsAProcessStartedSinceTheLastListingOfTheLiveProc) {
    std::string self;
    ProcFs fs("/proc");
    if (fs.readLink("self", self) != 0 || self != std::to_string(::getpid())) {
        GTEST_SKIP() << "/proc is not of this pid namespace: every listing is full there";
    }
    PidListing listing(fs);
    std::vector<int32_t> previous;
    ASSERT_EQ(listing.list({}, previous), 0);
    ASSERT_TRUE(std::is_sorted(previous.begin(), previous.end()));
    ASSERT_TRUE(std::binary_search(previous.begin(), previous.end(), ::getpid()));

    // The object stays in scope through the second listing, so the child can still be found there.
    const quillmoor::testing::ForkedChild sleeper(quillmoor::testing::pauseForever);
    const pid_t child = sleeper.pid();
    ASSERT_GT(child, 0);
    std::vector<int32_t> now;
    ASSERT_EQ(listing.list(previous, now), 0);
    EXPECT_EQ(listing.lastKind(), Kind::above);
    EXPECT_TRUE(std::is_sorted(now.begin(), now.end()));
    // In a sorted list duplicates are neighbours, so this shows that joining the old list with the
    // newer pids repeats none.
    EXPECT_EQ(std::adjacent_find(now.begin(), now.end()), now.end());
    EXPECT_TRUE(std::binary_search(now.begin(), now.end(), child));
    // This process was in the previous list, so it shows that older pids are kept beside the new
    // one.
    EXPECT_TRUE(std::binary_search(now.begin(), now.end(), ::getpid()));
}

}  // namespace
}  // namespace quillmoor::native
