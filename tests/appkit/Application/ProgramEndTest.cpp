// The real program quits (Ctrl+Q on its window) while work it never waits for is under way: an inspector load
// and a document read, each held by a file system that stopped answering, and a sample of a process that ends
// meanwhile. Its exit is held once exit has destroyed what it destroys, and only then are the file systems cut
// off and the sampled process killed, so that whatever the program left running goes on over that state.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "../Automation/PrivateSessionBus.h"
#include "../support/ExplorerStart.h"
#include "../support/PrivateXServer.h"
#include "Automation/ExplorerDBus.h"
#include "StallingFuseMount.h"
#include "TestPaths.h"

namespace {

using namespace quillmoor::appkit;
using quillmoor::appkit::testing::callExplorer;
using quillmoor::appkit::testing::entities;
using quillmoor::appkit::testing::ExplorerStart;
using quillmoor::appkit::testing::PrivateSessionBus;
using quillmoor::testing::PrivateXServer;
using quillmoor::testing::StallingFuseMount;

constexpr int kBoundedWaitMs = 20000;
constexpr int kHoldMs = 4000;

// A child of the test that dies with it.
std::unique_ptr<QProcess> startChild(const QString &program, const QStringList &arguments) {
    auto child = std::make_unique<QProcess>();
    child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child->start(program, arguments);
    EXPECT_TRUE(child->waitForStarted(kBoundedWaitMs));
    return child;
}

void killChild(QProcess &child) {
    child.kill();
    child.waitForFinished(kBoundedWaitMs);
}

// Whether the main thread of process `pid` has exited: a thread still waiting on a file system that stopped
// answering keeps the rest of the process from ending until that file system lets go.
bool mainThreadExited(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Whether `parent` has a child process whose name starts with `name`.
bool hasChild(qint64 parent, const QByteArray &name) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent && text.mid(open + 1, close - open - 1).startsWith(name)) {
            return true;
        }
    }
    return false;
}

class ProgramEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
        xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xdotool_.isEmpty()) GTEST_SKIP() << "xdotool is not installed";
        if (x_.display().isEmpty()) GTEST_SKIP() << "no X server could be started";
        ASSERT_TRUE(bus_.isRunning());
        ASSERT_TRUE(home_.isValid());
        connection_ = bus_.connect();
        ASSERT_TRUE(connection_.isConnected());
    }

    QDBusMessage call(const char *interface, const QString &method, const QVariantList &arguments) {
        return callExplorer(connection_, interface, method, arguments, kBoundedWaitMs);
    }

    // The program's identifier of the live process `pid`, once its tree lists it.
    QString identifierOf(qint64 pid) {
        QString identifier;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<QVariantMap> found =
                    entities(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Find"), {QString::number(pid)}));
                if (found.size() == 1) identifier = found.front().value(QStringLiteral("id")).toString();
                return !identifier.isEmpty();
            },
            kBoundedWaitMs));
        return identifier;
    }

    QString windows() const {
        QFile file(QDir(home_.path()).filePath(QStringLiteral("windows.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Presses `keys` in the program's newest visible window, as the user would.
    void press(const QString &keys) {
        QStringList ids = x_.run(xdotool_, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(program_->process().processId())})
                              .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(ids.isEmpty());
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toULongLong() < b.toULongLong(); });
        x_.run(xdotool_, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), ids.last()});
        x_.run(xdotool_, {QStringLiteral("key"), keys});
    }

    QString xdotool_;
    PrivateXServer x_;
    PrivateSessionBus bus_;
    QTemporaryDir home_;
    QDBusConnection connection_{QString()};
    std::unique_ptr<ExplorerStart> program_;
};

TEST_F(ProgramEndTest, QuittingWhileAnInspectorLoadADocumentReadAndASampleAreUnderWayEndsCleanly) {
    // A program running from a file system that then stops answering: reading its executable waits.
    auto executables = std::make_unique<StallingFuseMount>("/bin/sleep", 1);
    if (!executables->error().empty()) GTEST_SKIP() << "no FUSE mount here: " << executables->error();
    std::unique_ptr<QProcess> inspected = startChild(QString::fromStdString(executables->filePath(0)), {QStringLiteral("1000")});
    executables->stopAnswering();
    // A document whose reading waits the same way (it never gets past opening, so any file serves), handed to
    // the program under a name that makes it one.
    auto documents = std::make_unique<StallingFuseMount>("/etc/hostname", 1);
    ASSERT_TRUE(documents->error().empty()) << documents->error();
    documents->stopAnswering();
    const QString document = QDir(home_.path()).filePath(QStringLiteral("held.qlmsnapshot"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(documents->filePath(0)), document));
    std::unique_ptr<QProcess> sampled = startChild(QStringLiteral("sleep"), {QStringLiteral("1000")});

    QProcessEnvironment extra;
    const QString marker = QDir(home_.path()).filePath(QStringLiteral("exit-held"));
    extra.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(quillmoor::testing::exitHoldLibrary()));
    extra.insert(QStringLiteral("QLM_TEST_EXIT_HOLD_MARKER"), marker);
    extra.insert(QStringLiteral("QLM_TEST_EXIT_HOLD_MS"), QString::number(kHoldMs));
    // A sanitizer build wants its runtime first among the preloaded libraries.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    extra.insert(QStringLiteral("ASAN_OPTIONS"),
                 (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("verify_asan_link_order=0"));
    program_ = std::make_unique<ExplorerStart>(bus_.address(), home_.path(), QStringList{}, x_.display(), extra);

    // The welcome tour of a first start is taken down first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs));

    const QString inspectedId = identifierOf(inspected->processId());
    ASSERT_FALSE(inspectedId.isEmpty());
    EXPECT_EQ(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Inspect"), {inspectedId, QString()}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return executables->heldOpens() > 0; }, kBoundedWaitMs))
        << "the inspector did not read the executable";
    call(ExplorerDBus::kApplicationInterface, QStringLiteral("Open"),
         {QStringList{QUrl::fromLocalFile(document).toString()}, QVariantMap()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return documents->heldOpens() > 0; }, kBoundedWaitMs))
        << "the document was not read";
    const QString sampledId = identifierOf(sampled->processId());
    ASSERT_FALSE(sampledId.isEmpty());
    EXPECT_EQ(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Sample"), {sampledId}).type(), QDBusMessage::ReplyMessage);
    const qint64 programPid = program_->process().processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasChild(programPid, "quillmoor-sampl"); }, kBoundedWaitMs))
        << "no sample started";

    press(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) || mainThreadExited(programPid); }, kBoundedWaitMs));
    // What was left running goes on now: the sampled process ends, the file systems fail every request.
    killChild(*sampled);
    killChild(*inspected);
    executables.reset();
    documents.reset();
    QProcess &process = program_->process();
    ASSERT_TRUE(process.waitForFinished(kBoundedWaitMs + kHoldMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
