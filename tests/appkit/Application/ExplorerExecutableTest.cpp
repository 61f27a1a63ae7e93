// Starts the real program offscreen and watches its outline from outside through the row report: the
// UI-test tree with its timed expansions, then this machine's live tree, and an orderly end on SIGTERM that
// leaves no child process behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <vector>

#include "../support/SignalChild.h"
#include "Model/ProcessIdentity.h"
#include "TestPaths.h"

namespace {

constexpr int kBoundedWaitMs = 20000;

QStringList reportedRows(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The fields of /proc/PID/stat after the name: [0] is the state, [1] the parent, [19] the start time in
// clock ticks since boot, which with the pid tells a process from a later one.
QList<QByteArray> statFields(int pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    return stat.mid(close + 2).split(' ');
}

std::optional<qulonglong> startTicks(int pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 20) return std::nullopt;
    return fields[19].toULongLong();
}

std::optional<int> parentOf(int pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 2) return std::nullopt;
    return fields[1].toInt();
}

struct ProcessMark {
    int pid;
    qulonglong startTicks;
};

std::vector<ProcessMark> childrenOf(int parent) {
    std::vector<ProcessMark> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric || parentOf(pid) != parent) continue;
        if (const auto ticks = startTicks(pid)) out.push_back({pid, *ticks});
    }
    return out;
}

bool stillRuns(const ProcessMark &mark) { return startTicks(mark.pid) == mark.startTicks; }

class RunningExplorer {
public:
    explicit RunningExplorer(const QStringList &arguments) {
        EXPECT_TRUE(home_.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home_.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromLatin1(folder), path);
        }
        // No session bus (the private runtime folder has none): each start runs alone, never meeting
        // another test's program or the desktop's running instance.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("QLM_UI_TEST"));
        environment.remove(QStringLiteral("QLM_SCREENSHOT_MODE"));
        environment.insert(QStringLiteral("QLM_TEST_OUTLINE_REPORT"), reportPath());
        environment.insert(QStringLiteral("QLM_TEST_WINDOW_REPORT"), windowReportPath());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that dies must not leave the program running.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QString::fromLocal8Bit(quillmoor::testing::explorerBinary()), arguments);
        EXPECT_TRUE(process_.waitForStarted(kBoundedWaitMs));
    }

    ~RunningExplorer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kBoundedWaitMs);
        }
    }

    QString reportPath() const { return home_.filePath(QStringLiteral("rows.txt")); }
    QString windowReportPath() const { return home_.filePath(QStringLiteral("windows.txt")); }
    QStringList windows() const { return reportedRows(windowReportPath()); }
    QString folder() const { return home_.path(); }
    QString configFolder() const { return home_.filePath(QStringLiteral("XDG_CONFIG_HOME")); }
    QStringList rows() const { return reportedRows(reportPath()); }
    int pid() const { return static_cast<int>(process_.processId()); }

    // SIGTERM, then the program's own orderly end.
    bool terminate() {
        quillmoor::appkit::testing::signalChild(process_, SIGTERM);
        return process_.waitForFinished(kBoundedWaitMs);
    }
    QProcess &process() { return process_; }

private:
    QTemporaryDir home_;
    QProcess process_;
};

TEST(ExplorerExecutableTest, UITestRunShowsTheFixtureTreeExpandedAndLeavesTheUsersSettingsAlone) {
    RunningExplorer explorer({QStringLiteral("-UITesting")});
    // The root and the first parent are expanded shortly after the window shows; the third fixture poll
    // spawns pid 300 under the root.
    const QSet<QString> expected = {QStringLiteral("0\t1\tsystemd"), QStringLiteral("1\t100\tqlm-parent"),
                                    QStringLiteral("2\t101\tqlm-child-beta"), QStringLiteral("1\t200\tqlm-alpha"),
                                    QStringLiteral("1\t300\tqlm-gamma")};
    auto shown = [&] {
        const QStringList rows = explorer.rows();
        return QSet<QString>(rows.begin(), rows.end());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, kBoundedWaitMs))
        << explorer.rows().join(u'|').toStdString();

    ASSERT_TRUE(explorer.terminate());
    EXPECT_EQ(explorer.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(explorer.process().exitCode(), 0);
    // Preferences were kept in memory: nothing was written under the configuration folder.
    QStringList written;
    for (const QString &entry : QDir(explorer.configFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        written << entry;
    }
    EXPECT_TRUE(written.isEmpty()) << written.join(u',').toStdString();
}

// A document refused at launch brings its alert up before the main loop has started; the welcome sheet of a
// first start is up as well. SIGTERM still ends the program, as Quit would.
TEST(ExplorerExecutableTest, SigtermEndsTheProgramWhileTheAlertOfARefusedDocumentIsUp) {
    QTemporaryDir documents;
    const QString broken = documents.filePath(QStringLiteral("broken.qlmsnapshot"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not a document");
    }
    RunningExplorer explorer({broken});
    const auto alertUp = [&] {
        const QStringList windows = explorer.windows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QString &line) { return line.startsWith(QStringLiteral("QMessageBox")); });
    };
    ASSERT_TRUE(QTest::qWaitFor(alertUp, kBoundedWaitMs)) << explorer.windows().join(u'|').toStdString();

    ASSERT_TRUE(explorer.terminate());
    EXPECT_EQ(explorer.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(explorer.process().exitCode(), 0);
}

TEST(ExplorerExecutableTest, NormalRunShowsTheLiveTreeAndEndsWithItsChildrenOnSigterm) {
    RunningExplorer explorer({});
    // Live rows: top-level processes of this machine with their pids and names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer.rows().isEmpty(); }, kBoundedWaitMs));
    // A few seconds of real polling, during which the rows stay there.
    QTest::qWait(2500);
    const QStringList rows = explorer.rows();
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &row : rows) {
        const QStringList fields = row.split(u'\t');
        ASSERT_EQ(fields.size(), 3) << row.toStdString();
        EXPECT_GT(fields[1].toInt(), 0) << row.toStdString();
        EXPECT_FALSE(fields[2].isEmpty()) << row.toStdString();
    }

    const std::vector<ProcessMark> children = childrenOf(explorer.pid());
    ASSERT_TRUE(explorer.terminate());
    EXPECT_EQ(explorer.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(explorer.process().exitCode(), 0);
    // Its tools end with it (a child may take a moment to be reaped by its new parent).
    for (const ProcessMark &child : children) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !stillRuns(child); }, kBoundedWaitMs)) << child.pid;
    }
}

}  // namespace
