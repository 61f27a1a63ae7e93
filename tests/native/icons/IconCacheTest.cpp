/*
 * Drives an icon cache with a fake renderer whose renderings can be held back, so that the
 * hand-over between the polling thread and the worker thread is checked without sleeps. A test
 * stamps records, waits until the worker is idle and stamps fresh records to see what was
 * rendered. The fixture gives the renderer to the cache and keeps a plain pointer to it for the
 * counters. Those counters sit behind one mutex, because test and worker both touch them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>

#include "icons/IconCache.h"

namespace quillmoor::native {
namespace {

using namespace std::chrono_literals;
// An upper bound, not a delay: a wait ends as soon as its condition holds, so only a failing test
// takes this long.
constexpr auto kGenerous = 10s;

// Renders "uri:<path>" for paths not marked failing; can hold renderings back until released.
class FakeRenderer final : public IconRenderer {
public:
    // The call is counted and announced before the wait on released_, so waitForCalls can return
    // while the rendering is still held. That wait gives up the mutex, which keeps release and the
    // counters usable from the test thread meanwhile.
    std::optional<std::string> render(const std::string &path) override {
        std::unique_lock lock(mutex_);
        ++calls_[path];
        // Linux limits a thread name to 16 bytes with its final zero; the 15 characters of
        // "qlm-icon-worker" just fit.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        threadName_ = name;
        started_.notify_all();
        released_.wait(lock, [this] { return !holding_; });
        // Counted before the failure check, so a failing path also stops being in progress.
        ++finished_;
        if (path.find("fail") != std::string::npos) return std::nullopt;
        return "uri:" + path;
    }

    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // Counts calls that have started, over all paths, whether finished or not; false means the
    // time ran out.
    bool waitForCalls(int total) {
        std::unique_lock lock(mutex_);
        return started_.wait_for(lock, kGenerous, [&] { return totalCalls() >= total; });
    }
    int calls(const std::string &path) {
        std::lock_guard lock(mutex_);
        return calls_[path];
    }
    // Renderings that started but have not returned yet.
    int inProgress() {
        std::lock_guard lock(mutex_);
        return totalCalls() - finished_;
    }
    std::string threadName() {
        std::lock_guard lock(mutex_);
        return threadName_;
    }

private:
    // Takes no lock itself: callers must already hold mutex_, which cannot be locked twice by one
    // thread.
    int totalCalls() const {
        int n = 0;
        for (const auto &[path, count] : calls_) n += count;
        return n;
    }

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable released_;
    std::map<std::string, int> calls_;
    std::string threadName_;
    bool holding_ = false;
    int finished_ = 0;
};

// Pids count up from 100, so records with the same path still stand for different processes.
std::vector<ProcessRecord> recordsOf(std::initializer_list<std::string> paths) {
    std::vector<ProcessRecord> records;
    int32_t pid = 100;
    for (const auto &path : paths) {
        ProcessRecord r;
        r.pid = pid++;
        r.app_bundle_path = path;
        records.push_back(r);
    }
    return records;
}

class IconCacheTest : public ::testing::Test {
protected:
    IconCacheTest() {
        auto owned = std::make_unique<FakeRenderer>();
        // Must be read before the move below, which leaves owned empty.
        renderer = owned.get();
        cache = std::make_unique<IconCache>(std::move(owned), 0ns);
    }

    FakeRenderer *renderer = nullptr;
    std::unique_ptr<IconCache> cache;
};

TEST_F(IconCacheTest, StampsFromALaterPollOnceTheWorkerHasRendered) {
    auto records = recordsOf({"/a.desktop", "/a.desktop", "", "/b.desktop"});
    cache->stamp(records);
    for (const auto &r : records) EXPECT_FALSE(r.icon_uri);
    ASSERT_TRUE(cache->waitUntilIdle(kGenerous));

    // Fresh records carry no icon, so what is found below can only come from the second stamp.
    records = recordsOf({"/a.desktop", "/a.desktop", "", "/b.desktop"});
    cache->stamp(records);
    EXPECT_EQ(records[0].icon_uri, "uri:/a.desktop");
    EXPECT_EQ(records[1].icon_uri, "uri:/a.desktop");
    EXPECT_FALSE(records[2].icon_uri);  // no application, never an icon
    EXPECT_EQ(records[3].icon_uri, "uri:/b.desktop");
    // Two processes of one application share one rendering.
    EXPECT_EQ(renderer->calls("/a.desktop"), 1);
    EXPECT_EQ(renderer->threadName(), "qlm-icon-worker");
}

TEST_F(IconCacheTest, DoesNotRetryAFailedApplication) {
    auto records = recordsOf({"/fail.desktop"});
    cache->stamp(records);
    ASSERT_TRUE(cache->waitUntilIdle(kGenerous));
    for (int poll = 0; poll < 3; ++poll) {
        records = recordsOf({"/fail.desktop"});
        cache->stamp(records);
        EXPECT_FALSE(records[0].icon_uri);
    }
    // Lets a retry that the polls might have queued run to its end, so that the count of 1 below
    // would catch it.
    ASSERT_TRUE(cache->waitUntilIdle(kGenerous));
    EXPECT_EQ(renderer->calls("/fail.desktop"), 1);
}

TEST_F(IconCacheTest, StampingNeverWaitsForARendering) {
    renderer->hold();
    auto records = recordsOf({"/slow.desktop"});
    cache->stamp(records);
    // Without this wait the next stamp could run before the worker had entered the renderer, and
    // the test would prove nothing.
    ASSERT_TRUE(renderer->waitForCalls(1));
    // The worker is stuck inside the renderer; stamping still returns, and queues nothing twice.
    records = recordsOf({"/slow.desktop", "/next.desktop", "/next.desktop"});
    cache->stamp(records);
    EXPECT_FALSE(records[0].icon_uri);
    // Has to come before the wait for idle, which could not succeed while the rendering is held.
    renderer->release();
    ASSERT_TRUE(cache->waitUntilIdle(kGenerous));
    EXPECT_EQ(renderer->calls("/next.desktop"), 1);
}

TEST_F(IconCacheTest, ShutdownWaitsForTheRenderingInProgressAndMayBeRepeated) {
    renderer->hold();
    auto records = recordsOf({"/one.desktop", "/two.desktop"});
    cache->stamp(records);
    ASSERT_TRUE(renderer->waitForCalls(1));
    // The release comes from a second thread because shutdown may block this one until the held
    // rendering returns. Whether "/two.desktop" is still rendered is left open; the test asks only
    // that nothing started is left unfinished.
    std::thread releaser([this] { renderer->release(); });
    cache->shutdown();
    EXPECT_EQ(renderer->inProgress(), 0);
    releaser.join();
    cache->shutdown();
    records = recordsOf({"/one.desktop", "/two.desktop"});
    cache->stamp(records);  // still safe after shutdown
}

}  // namespace
}  // namespace quillmoor::native
