#include "Inspection/SigningIdentityCache.h"

#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace quillmoor::core {
namespace {

TEST(SigningIdentityCache, ReadsOffTheCallerOnceUntilTheFileChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prog"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v1");
    }
    int reads = 0;
    std::deque<std::function<void()>> queued;
    SigningIdentityCache cache(
        [&](const QString &) {
            ++reads;
            return std::optional<QString>(QStringLiteral("pkg %1").arg(reads));
        },
        [&](std::function<void()> job) { queued.push_back(std::move(job)); });

    EXPECT_FALSE(cache.isPending(path));  // nobody asked yet
    EXPECT_EQ(cache.signingIdentity(path), std::nullopt);  // not known yet: read later, elsewhere
    EXPECT_EQ(cache.signingIdentity(path), std::nullopt);
    EXPECT_TRUE(cache.isPending(path));
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(queued.size(), 1u);  // one read for one file, however often it is asked
    queued.front()();
    queued.clear();
    EXPECT_FALSE(cache.isPending(path));
    EXPECT_EQ(cache.signingIdentity(QStringLiteral("  ") + path), QStringLiteral("pkg 1"));
    EXPECT_TRUE(queued.empty());

    // A new modification time is a new file to vouch for.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(cache.signingIdentity(path), std::nullopt);
    ASSERT_EQ(queued.size(), 1u);
    queued.front()();
    EXPECT_EQ(cache.signingIdentity(path), QStringLiteral("pkg 2"));

    EXPECT_EQ(cache.signingIdentity(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(cache.signingIdentity(QString()), std::nullopt);
    EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace quillmoor::core
