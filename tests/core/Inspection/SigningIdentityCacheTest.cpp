#include "Inspection/SigningIdentityCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <latch>
#include <map>
#include <memory>
#include <thread>

#include "Support/FileJobs.h"

namespace quillmoor::core {
namespace {

using Key = SigningIdentityCache::FileKey;

// Waits for something another thread does; the limit only keeps a broken build from hanging.
template <typename Predicate>
bool eventually(Predicate done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SigningIdentityCache, AnswersFromTheWorkerAndReadsAgainOnlyWhenTheFileChanged) {
    const QString path = QStringLiteral("/opt/tool/prog");
    std::map<QString, std::optional<Key>> files{{path, Key{1, 2, 3, 4}}};
    int looks = 0;
    int reads = 0;
    uint64_t now = 5'000'000'000u;
    std::deque<std::function<void()>> queued;
    SigningIdentityCache cache(
        [&](const QString &, int32_t) {
            ++reads;
            return std::optional<QString>(QStringLiteral("pkg %1").arg(reads));
        },
        [&](const QString &lane, std::function<void()> job) {
            EXPECT_EQ(lane, path);
            queued.push_back(std::move(job));
        },
        [&] { return now; },
        [&](const QString &p) {
            ++looks;
            return files[p];
        });
    const auto runQueued = [&] {
        const size_t count = queued.size();
        while (!queued.empty()) {
            auto job = std::move(queued.front());
            queued.pop_front();
            job();
        }
        return count;
    };

    EXPECT_FALSE(cache.isPending(path));  // nobody asked yet
    EXPECT_EQ(cache.signingIdentity(path), std::nullopt);  // not known yet: looked at later, elsewhere
    EXPECT_EQ(cache.isFilePresent(QStringLiteral(" ") + path), std::nullopt);
    EXPECT_TRUE(cache.isPending(path));
    EXPECT_EQ(looks, 0);  // the caller never touched the file
    EXPECT_EQ(runQueued(), 1u);  // one look for one file, however often it is asked
    EXPECT_FALSE(cache.isPending(path));
    EXPECT_EQ(cache.signingIdentity(QStringLiteral("  ") + path), QStringLiteral("pkg 1"));
    EXPECT_EQ(cache.isFilePresent(path), true);
    EXPECT_EQ(runQueued(), 0u);  // answered within the recheck interval: no look

    const struct Step {
        const char *what;
        std::optional<Key> file;
        int readsAfter;
        std::optional<QString> identity;
        std::optional<bool> present;
    } steps[] = {
        {"unchanged file: looked at, not read again", Key{1, 2, 3, 4}, 1, QStringLiteral("pkg 1"), true},
        {"new modification time: a new file to vouch for", Key{1, 2, 9, 0}, 2, QStringLiteral("pkg 2"), true},
        {"replaced by another inode", Key{1, 7, 9, 0}, 3, QStringLiteral("pkg 3"), true},
        {"removed", std::nullopt, 3, std::nullopt, false},
    };
    for (const Step &step : steps) {
        files[path] = step.file;
        now += SigningIdentityCache::kRecheckAfterNs;
        cache.signingIdentity(path);  // what was last found, while the worker looks again
        EXPECT_EQ(runQueued(), 1u) << step.what;
        EXPECT_EQ(reads, step.readsAfter) << step.what;
        EXPECT_EQ(cache.signingIdentity(path), step.identity) << step.what;
        EXPECT_EQ(cache.isFilePresent(path), step.present) << step.what;
        EXPECT_FALSE(cache.isPending(path)) << step.what;
    }

    EXPECT_EQ(cache.signingIdentity(QString()), std::nullopt);
    EXPECT_EQ(cache.isFilePresent(QStringLiteral("  ")), false);
    EXPECT_EQ(runQueued(), 0u);
}

// A file whose look never returns (a hung mount; here a FIFO nobody writes to) leaves its own answer "not known
// yet" and holds up neither the caller nor the answers about other files.
TEST(SigningIdentityCache, AFileThatNeverAnswersHoldsUpOnlyItself) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hung = dir.filePath(QStringLiteral("hung"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(hung).constData(), 0600), 0);
    const QString fine = dir.filePath(QStringLiteral("fine"));
    QFile(fine).open(QIODevice::WriteOnly);

    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> lookedOnCaller{false};
    // Looks not yet ended; the cache must outlive them, so the test ends only once there are none.
    const auto underWay = std::make_shared<std::atomic<int>>(0);
    SigningIdentityCache cache(
        [](const QString &path, int32_t) { return std::optional<QString>(QStringLiteral("pkg of ") + path); },
        [underWay](const QString &lane, std::function<void()> job) {
            ++*underWay;
            FileJobs::post(lane, [underWay, job = std::move(job)] {
                job();
                --*underWay;
            });
        },
        [] { return uint64_t{0}; },
        [&](const QString &path) {
            lookedOnCaller = lookedOnCaller || std::this_thread::get_id() == caller;
            // Opening a FIFO for reading waits for a writer, as a call into a hung mount waits for good.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return SigningIdentityCache::statKey(path);
        });

    EXPECT_EQ(cache.signingIdentity(hung), std::nullopt);
    // The caller does not wait for the look; a worker already idle may still be quicker than the caller
    // is at reading what was found, so the first answer is either.
    cache.signingIdentity(fine);
    EXPECT_TRUE(eventually([&] { return cache.signingIdentity(fine).has_value(); }));
    EXPECT_EQ(cache.signingIdentity(fine), QStringLiteral("pkg of ") + fine);
    EXPECT_TRUE(cache.isPending(hung));
    EXPECT_EQ(cache.isFilePresent(hung), std::nullopt);
    EXPECT_FALSE(lookedOnCaller);

    // Let the stuck look go, so the test leaves no thread behind. A writer opens only once the look waits as
    // a reader, which it may not do yet.
    EXPECT_TRUE(eventually([&] {
        const int writer = ::open(QFile::encodeName(hung).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) return false;
        ::close(writer);
        return true;
    }));
    EXPECT_TRUE(eventually([&] { return cache.isFilePresent(hung).has_value(); }));
    EXPECT_EQ(cache.isFilePresent(hung), false);  // a FIFO is no executable
    ASSERT_TRUE(eventually([&] { return *underWay == 0; }));
}

// The program's cache does its work on a worker of its own: with every thread of Qt's global pool taken by
// jobs that never end (stuck on a hung file system), the identity still arrives.
TEST(SigningIdentityCache, SharedCacheDoesNotDependOnTheGlobalPool) {
    QThreadPool &pool = *QThreadPool::globalInstance();
    std::latch release(1);
    const int taken = pool.maxThreadCount();
    for (int i = 0; i < taken; ++i) {
        pool.start([&release] { release.wait(); });
    }
    const QString shell = QStringLiteral("/bin/sh");
    SigningIdentityCache &cache = SigningIdentityCache::shared();
    cache.signingIdentity(shell);
    const bool answered = eventually([&] {
        cache.signingIdentity(shell);
        return !cache.isPending(shell);
    });
    release.count_down();
    pool.waitForDone();
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace quillmoor::core
