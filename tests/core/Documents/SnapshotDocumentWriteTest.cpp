// Writing snapshot documents when the writer is killed half-way: the folder ends up holding documents only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdint>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "../support/SnapshotDocumentFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "FakeProcTree.h"
#include "ForkedChild.h"

using namespace quillmoor::core;
using quillmoor::core::testing::SnapshotDocumentFixtures;

namespace {

void sleepMicroseconds(long us) {
    timespec pause{us / 1'000'000, (us % 1'000'000) * 1000};
    ::nanosleep(&pause, nullptr);
}

// A document large enough that a kill lands inside its write more often than not.
QlmSnapshotDocument largeDocument() {
    QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
    document.capture.processes[0].executablePath = QString(6 << 20, QLatin1Char('p'));
    return document;
}

TEST(SnapshotDocumentWriteTest, KilledWritesLeaveOnlyDocumentsInTheFolder) {
    quillmoor::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = folder + QStringLiteral("/tree.qlmsnapshot");
    const QlmSnapshotDocument document = largeDocument();
    ASSERT_EQ(SnapshotDocumentCodec::write(document, path), std::nullopt);

    constexpr int kKills = 40;
    for (int kill = 0; kill < kKills; ++kill) {
        quillmoor::testing::ForkedChild writer([&] {
            for (;;) SnapshotDocumentCodec::write(document, path);
        });
        sleepMicroseconds(2'000 + (kill % 8) * 3'000);  // spread over the phases of a write
        writer.stop();
    }
    // The earlier document is whole whatever the kills cut short.
    EXPECT_TRUE(std::holds_alternative<QlmSnapshotDocument>(SnapshotDocumentCodec::decodeFile(path)));

    // The next write (here of another document) leaves the folder with documents only.
    const QString other = folder + QStringLiteral("/other.qlmsnapshot");
    ASSERT_EQ(SnapshotDocumentCodec::write(SnapshotDocumentFixtures::v1Document(), other), std::nullopt);
    const QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(all, (QStringList{QStringLiteral("other.qlmsnapshot"), QStringLiteral("tree.qlmsnapshot")}));
}

#if defined(__x86_64__)
// Runs one write in a traced child and kills it as it enters the rename that would put the file in place:
// the moment a kill leaves the most behind. True when the child was killed there.
bool killWriteAtItsRename(const QlmSnapshotDocument &document, const QString &path) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        SnapshotDocumentCodec::write(document, path);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return false;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pass = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(pass))) != 0) break;
        if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return false;  // ended without a rename
        pass = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);  // a signal of its own: handed on
            continue;
        }
        user_regs_struct regs{};
        if (::ptrace(PTRACE_GETREGS, child, nullptr, &regs) != 0) break;
        const auto call = static_cast<long>(regs.orig_rax);
        if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return true;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

TEST(SnapshotDocumentWriteTest, AWriteKilledBeforeItsRenameLeavesNothingAfterTheNextWrite) {
    quillmoor::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QString path = folder + QStringLiteral("/tree.qlmsnapshot");
    const QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
    ASSERT_EQ(SnapshotDocumentCodec::write(document, path), std::nullopt);

    for (int kill = 0; kill < 3; ++kill) ASSERT_TRUE(killWriteAtItsRename(document, path));
    // The killed writes' temporaries are complete files with a name of their own, beside the document.
    EXPECT_GT(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    EXPECT_TRUE(std::holds_alternative<QlmSnapshotDocument>(SnapshotDocumentCodec::decodeFile(path)));

    ASSERT_EQ(SnapshotDocumentCodec::write(document, path), std::nullopt);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("tree.qlmsnapshot")});
}
#endif

}  // namespace
