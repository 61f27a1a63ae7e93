#include "Application/AllocatorTuning.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillmoor::appkit {
namespace {

class FakeAllocator final : public AllocatorControl {
public:
    size_t freeKeptBytes() const override { return freeKept; }
    void releaseFreePages() override {
        ++releases;
        freeKept = 0;
    }
    size_t freeKept = 0;
    int releases = 0;
};

TEST(FreedMemoryRelease, ReleasesOnceAfterTheLastOfABurstOfPollsAndOnlyWhenMuchIsKept) {
    struct Case {
        const char *name;
        size_t freeKept;
        int polls;
        int expectedReleases;
    };
    const std::vector<Case> cases = {
        {"a burst of polls keeping much", 64u << 20, 5, 1},
        {"one poll keeping just over the threshold", FreedMemoryRelease::kThresholdBytes + 1, 1, 1},
        {"one poll keeping little", FreedMemoryRelease::kThresholdBytes, 1, 0},
        {"no poll", 64u << 20, 0, 0},
    };
    for (const Case &c : cases) {
        FakeAllocator allocator;
        allocator.freeKept = c.freeKept;
        FreedMemoryRelease release(allocator);
        for (int i = 0; i < c.polls; ++i) release.pollLanded();
        EXPECT_EQ(allocator.releases, 0) << c.name << ": nothing before the poll's follow-up work has run";
        QTest::qWait(FreedMemoryRelease::kSettleMs * 3);
        EXPECT_EQ(allocator.releases, c.expectedReleases) << c.name;
        EXPECT_EQ(release.releaseCount(), c.expectedReleases) << c.name;
    }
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
