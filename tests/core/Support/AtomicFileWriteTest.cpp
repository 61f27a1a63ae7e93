// The atomic writer's temporaries, permissions and links.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeProcTree.h"
#include "Support/AtomicFileWrite.h"

using quillmoor::core::AtomicFileWrite;

namespace {

struct Folder {
    quillmoor::testing::TempDir dir;
    QString path(const char *name) const { return QString::fromStdString(dir.path()) + QLatin1Char('/') + QLatin1String(name); }
    void put(const char *name, const QByteArray &bytes = "x") const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const char *name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList names() const {
        return QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

TEST(AtomicFileWriteTest, OnlyTemporariesThatNoLiveWriterHoldsAreRemoved) {
    Folder folder;
    folder.put(".tree.qlmsnapshot.qlmwrite-Ab12Cd");  // its writer died: nobody holds its lock
    folder.put(".other.qlmsnapshot.qlmwrite-Zz99Yy");  // a writer is still at work on it
    folder.put("tree.qlmsnapshot.Qx81Lm");              // someone else's temporary
    folder.put(".qlmwrite-abcdef");                     // not a name this writer makes
    folder.put("notes.txt");
    const int held = ::open(QFile::encodeName(folder.path(".other.qlmsnapshot.qlmwrite-Zz99Yy")).constData(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(AtomicFileWrite::removeStaleTemporaries(QString::fromStdString(folder.dir.path())), 1);
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral(".other.qlmsnapshot.qlmwrite-Zz99Yy"), QStringLiteral(".qlmwrite-abcdef"),
                                           QStringLiteral("notes.txt"), QStringLiteral("tree.qlmsnapshot.Qx81Lm")}));

    // Once its writer is gone, the next write to the folder removes it.
    ::close(held);
    EXPECT_EQ(AtomicFileWrite::write(folder.path("tree.qlmsnapshot"), "new"), std::nullopt);
    EXPECT_EQ(folder.names(), (QStringList{QStringLiteral(".qlmwrite-abcdef"), QStringLiteral("notes.txt"),
                                           QStringLiteral("tree.qlmsnapshot"), QStringLiteral("tree.qlmsnapshot.Qx81Lm")}));
    EXPECT_EQ(folder.read("tree.qlmsnapshot"), QByteArray("new"));
}

TEST(AtomicFileWriteTest, ReplacingKeepsPermissionsAndFollowsLinks) {
    Folder folder;
    folder.put("kept.qlmsnapshot", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path("kept.qlmsnapshot")).constData(), 0600), 0);
    EXPECT_EQ(AtomicFileWrite::write(folder.path("kept.qlmsnapshot"), "new"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path("kept.qlmsnapshot")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.read("kept.qlmsnapshot"), QByteArray("new"));

    // A new file gets the usual permissions of the user's mask.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(AtomicFileWrite::write(folder.path("fresh.qlmsnapshot"), "fresh"), std::nullopt);
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(folder.path("fresh.qlmsnapshot")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Through a link, the file it points at is replaced and the link stays a link.
    ASSERT_EQ(::symlink("kept.qlmsnapshot", QFile::encodeName(folder.path("link.qlmsnapshot")).constData()), 0);
    EXPECT_EQ(AtomicFileWrite::write(folder.path("link.qlmsnapshot"), "linked"), std::nullopt);
    EXPECT_TRUE(QFileInfo(folder.path("link.qlmsnapshot")).isSymLink());
    EXPECT_EQ(folder.read("kept.qlmsnapshot"), QByteArray("linked"));

    // A folder that does not exist is the errno of the failure.
    EXPECT_EQ(AtomicFileWrite::write(folder.path("no/such/x"), "x"), std::optional<int>(ENOENT));
}

}  // namespace
