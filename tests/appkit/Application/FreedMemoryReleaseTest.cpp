#include "Application/AllocatorTuning.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillmoor::appkit {
namespace {

// Like glibc, releasing pages does not change how much the allocator counts as free.
class FakeAllocator final : public AllocatorControl {
public:
    size_t freeKeptBytes() const override { return freeKept; }
    void releaseFreePages() override { ++releases; }
    size_t freeKept = 0;
    int releases = 0;
};

constexpr size_t kMB = 1024 * 1024;

// Until the settle check after the last landed poll has run, however long the machine holds this thread.
void waitUntilSettled(const FreedMemoryRelease &release) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !release.settlePending(); }, 60'000));
}

TEST(FreedMemoryRelease, ReleasesWhenMuchMoreIsKeptFreeThanBeforeNotAfterEverySteadyPoll) {
    struct Case {
        const char *name;
        std::vector<size_t> keptAfterEachPoll;  // MB; each poll settles before the next lands
        int expectedReleases;
    };
    const std::vector<Case> cases = {
        {"a small machine keeps little free", {1, 2, 3, 2}, 0},
        {"the first ingest's peak, then steady polls", {30, 29, 31, 30, 30}, 1},
        {"steady polls, then most processes end", {30, 30, 26, 26, 60, 60}, 2},
        {"free space wandering by less than the threshold", {10, 13, 11, 14, 12}, 1},
        {"growth that uses the free space, then an end that frees it again", {10, 2, 2, 10}, 2},
    };
    for (const Case &c : cases) {
        FakeAllocator allocator;
        FreedMemoryRelease release(allocator);
        for (const size_t kept : c.keptAfterEachPoll) {
            allocator.freeKept = kept * kMB;
            release.pollLanded();
            waitUntilSettled(release);
        }
        EXPECT_EQ(allocator.releases, c.expectedReleases) << c.name;
        EXPECT_EQ(release.releaseCount(), c.expectedReleases) << c.name;
    }
}

TEST(FreedMemoryRelease, ABurstOfPollsReleasesOnceAfterTheLast) {
    FakeAllocator allocator;
    allocator.freeKept = 64 * kMB;
    FreedMemoryRelease release(allocator);
    for (int i = 0; i < 5; ++i) release.pollLanded();
    EXPECT_EQ(allocator.releases, 0) << "nothing before the poll's follow-up work has run";
    waitUntilSettled(release);
    EXPECT_EQ(allocator.releases, 1);
}

// Freed space that moves about brings released pages back into use without changing the free count: a
// steady run of polls still releases once every kPollsPerRefresh, and the count starts again after any release.
TEST(FreedMemoryRelease, ASteadyRunOfPollsStillReleasesOnceEveryRefresh) {
    FakeAllocator allocator;
    allocator.freeKept = 1 * kMB;
    FreedMemoryRelease release(allocator);
    const auto landAndSettle = [&](int polls) {
        for (int i = 0; i < polls; ++i) release.pollLanded();
        waitUntilSettled(release);
    };
    landAndSettle(FreedMemoryRelease::kPollsPerRefresh - 1);
    EXPECT_EQ(allocator.releases, 0);
    landAndSettle(1);
    EXPECT_EQ(allocator.releases, 1);
    allocator.freeKept = 40 * kMB;  // most processes ended: released at once, and the count starts again
    landAndSettle(10);
    EXPECT_EQ(allocator.releases, 2);
    landAndSettle(FreedMemoryRelease::kPollsPerRefresh - 1);
    EXPECT_EQ(allocator.releases, 2);
    landAndSettle(1);
    EXPECT_EQ(allocator.releases, 3);
}

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// What a poll leaves behind: many small blocks freed below one that stays, so the heap's top cannot
// shrink and the freed pages stay resident until they are released.
TEST(FreedMemoryRelease, TheSystemAllocatorHandsFreedHeapPagesBack) {
    constexpr size_t kBlocks = 32 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
    for (auto &block : blocks) {
        block = std::make_unique<char[]>(1000);
        block[0] = 1;
        std::fill_n(block.get(), 1000, 'x');
    }
    const auto keeper = std::make_unique<char[]>(1000);
    keeper[0] = 1;
    blocks.clear();
    const long before = residentKilobytes();
    ASSERT_GT(before, 0);

    FreedMemoryRelease release;
    release.pollLanded();
    QTRY_COMPARE_WITH_TIMEOUT(release.releaseCount(), 1, 2000);
    EXPECT_LT(residentKilobytes(), before - 16 * 1024) << "about 32 MB were freed";
}

}  // namespace
}  // namespace quillmoor::appkit
