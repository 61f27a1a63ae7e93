#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include "Outline/Cells/ProcessIconCache.h"
#include "Outline/Cells/ProcessIconResolver.h"

namespace quillmoor::appkit {
namespace {

// The default parent, 500, is not 1, so a summary built from a path alone is judged by that path.
core::ProcessSummary summary(const char *path, int32_t ppid = 500, const char *app = "",
                             std::optional<QString> icon = std::nullopt) {
    return core::ProcessSummary::make({.identity = {77, 1}, .ppid = ppid, .name = QStringLiteral("p"),
                                       .executablePath = QString::fromLatin1(path),
                                       .appBundlePath = QString::fromLatin1(app), .iconURI = icon});
}

TEST(ProcessIconResolverTest, DaemonRule) {
    struct Case {
        const char *path;
        int32_t ppid;
        bool daemon;
    };
    // Neither signal is simply "parent is 1": bash under 1 is no daemon, while sbinx under 500 is
    // one by path alone. Parent 1 decides only for an empty path, which is why the two "" rows
    // differ. "/sbin" without anything after it does not match.
    const Case cases[] = {
        {"/usr/sbin/sshd", 1, true},  {"/usr/sbinx/tool", 500, true},  // a plain prefix, no slash required
        {"/usr/libexec/agent", 7, true}, {"/SBIN/init", 0, true},       // compared lower-cased
        {"/sbin", 500, false},           {"/System/Library/x", 9, true},
        {"", 1, true},                   {"/usr/bin/bash", 1, false},
        {"", 2, false},
    };
    for (const Case &c : cases) EXPECT_EQ(ProcessIconResolver::isDaemon(summary(c.path, c.ppid)), c.daemon) << c.path;
}

TEST(ProcessIconResolverTest, CacheKeys) {
    // The keys are tried in order: icon, application, then symbol. Here all three could apply and
    // the icon wins.
    EXPECT_EQ(ProcessIconResolver::iconCacheKey(summary("/usr/bin/x", 5, "/a.desktop", QStringLiteral("file:///i.png"))),
              QStringLiteral("icon:file:///i.png"));
    // The optional holds a value, but a null string; it counts as no icon and the key falls
    // through to the application.
    EXPECT_EQ(ProcessIconResolver::iconCacheKey(summary("/usr/bin/x", 5, "/a.desktop", QString())),
              QStringLiteral("pending-app:/a.desktop"));
    EXPECT_EQ(ProcessIconResolver::iconCacheKey(summary("/usr/sbin/cron")), QStringLiteral("symbol:daemon"));
    EXPECT_EQ(ProcessIconResolver::iconCacheKey(summary("/usr/bin/vim")), QStringLiteral("symbol:terminal"));
    // A daemon's own application still wins over the daemon symbol.
    EXPECT_EQ(ProcessIconResolver::iconCacheKey(summary("/usr/sbin/cupsd", 1, "/cups.desktop")),
              QStringLiteral("pending-app:/cups.desktop"));
}

class ProcessIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("icons/v1")));
        folder = root.path() + QStringLiteral("/icons/v1");
    }

    // One solid colour lets a test check a single pixel after any scaling. The ASSERT macros need
    // a void function, and a failure here returns from this helper only.
    static void writeIcon(const QString &path) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30));
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    ProcessIconRequest requestFor(const QString &path) const {
        const QString uri = QUrl::fromLocalFile(path).toString();
        return {QStringLiteral("icon:") + uri, uri, false};
    }

    // Lets the worker finish and its queued result arrive.
    static void settle(ProcessIconCache &cache) {
        // The order matters: handling events first could run before the worker has queued its
        // result, leaving it undelivered.
        cache.waitForLoads();
        QCoreApplication::processEvents();
    }

    QTemporaryDir root;
    QString folder;
    // The clock each cache reads through its lambda, so a test moves time by changing this field
    // instead of sleeping.
    qint64 now = 1'000;
};

TEST_F(ProcessIconCacheTest, LoadsInTheBackgroundAndAnnouncesTheIcon) {
    ProcessIconCache cache({folder, [this] { return now; }, 30'000});
    const QString path = folder + QStringLiteral("/app.png");
    writeIcon(path);
    QStringList ready;
    QObject::connect(&cache, &ProcessIconCache::iconReady, [&ready](const QString &key) { ready.append(key); });
    const ProcessIconRequest request = requestFor(path);

    const QPixmap standIn = cache.icon(request, Qt::black);
    EXPECT_FALSE(standIn.isNull());
    // No events have been handled since the request, so the queued result cannot have arrived yet,
    // however fast the worker was.
    EXPECT_TRUE(cache.isLoading(request.cacheKey));
    settle(cache);
    // Exactly one announcement, carrying the request's key.
    EXPECT_EQ(ready, QStringList{request.cacheKey});
    const QPixmap icon = cache.icon(request, Qt::black, 2.0);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(icon.toImage().pixelColor(8, 8), QColor(200, 30, 30));
    // The same picture for every row of that application.
    EXPECT_EQ(cache.icon(request, Qt::black).cacheKey(), icon.cacheKey());
}

TEST_F(ProcessIconCacheTest, FailedLoadIsRetriedAfterTheWait) {
    ProcessIconCache cache({folder, [this] { return now; }, 30'000});
    const QString path = folder + QStringLiteral("/late.png");
    const ProcessIconRequest request = requestFor(path);
    // The file does not exist yet, so this load fails at time 1,000 and the wait of 30,000 starts.
    cache.icon(request, Qt::black);
    settle(cache);
    EXPECT_FALSE(cache.hasIcon(request.cacheKey));

    writeIcon(path);  // the engine writes it a moment later
    // Time is now 30,999. The file is readable, yet no load may start: the wait decides, not the
    // file.
    now += 29'999;
    cache.icon(request, Qt::black);
    EXPECT_FALSE(cache.isLoading(request.cacheKey));
    // At 31,000 the full wait has passed, and the limit itself already allows a retry.
    now += 1;
    cache.icon(request, Qt::black);
    EXPECT_TRUE(cache.isLoading(request.cacheKey));
    settle(cache);
    EXPECT_TRUE(cache.hasIcon(request.cacheKey));
}

TEST_F(ProcessIconCacheTest, OnlyFilesInsideTheIconFolderAreRead) {
    const QString outside = root.path() + QStringLiteral("/outside.png");
    // A real, readable PNG, so a refusal can only come from where it lies.
    writeIcon(outside);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.png")));
    // Opening a FIFO for reading blocks until a writer appears, so accepting one could hang the
    // worker.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub.png")));
    struct Case {
        QString uri;
        bool accepted;
    };
    // Each entry is refused; the accepted path is checked after the loop. The "/../../" one climbs
    // from icons/v1 back to the existing outside.png.
    const Case cases[] = {
        {QUrl::fromLocalFile(outside).toString(), false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/link.png")).toString(), false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/../../outside.png")).toString(), false},
        {QStringLiteral("https://example.invalid/icon.png"), false},
        {QStringLiteral("not a url"), false},
        {QUrl::fromLocalFile(folder).toString(), false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/fifo.png")).toString(), false},
        {QUrl::fromLocalFile(folder + QStringLiteral("/sub.png")).toString(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessIconCache::containedPath(c.uri, folder).has_value(), c.accepted) << c.uri.toStdString();
    }
    writeIcon(folder + QStringLiteral("/ok.png"));
    EXPECT_TRUE(ProcessIconCache::containedPath(QUrl::fromLocalFile(folder + QStringLiteral("/ok.png")).toString(), folder));

    ProcessIconCache cache({folder, [this] { return now; }, 30'000});
    // The same refusal through the whole cache: if the folder check were skipped, this valid
    // picture would load and the key would have an icon.
    const ProcessIconRequest request{QStringLiteral("icon:x"), QUrl::fromLocalFile(outside).toString(), false};
    cache.icon(request, Qt::black);
    settle(cache);
    EXPECT_FALSE(cache.hasIcon(request.cacheKey));
}

TEST_F(ProcessIconCacheTest, ARequestWithoutAnIconNeverLoads) {
    ProcessIconCache cache({folder, [this] { return now; }, 30'000});
    const ProcessIconRequest daemon{QStringLiteral("symbol:daemon"), std::nullopt, true};
    const ProcessIconRequest terminal{QStringLiteral("symbol:terminal"), std::nullopt, false};
    const QPixmap a = cache.icon(daemon, Qt::black);
    const QPixmap b = cache.icon(terminal, Qt::black);
    EXPECT_FALSE(cache.isLoading(daemon.cacheKey));
    EXPECT_FALSE(a.isNull());
    // Both use the same colour, so the images differ by their symbol alone.
    EXPECT_NE(a.toImage(), b.toImage());
}

}  // namespace
}  // namespace quillmoor::appkit
