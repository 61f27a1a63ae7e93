// The real program on a session bus of the test's own, driven from outside as another program would:
// it owns the application's bus name, answers the intents from its UI-test tree, opens snapshot
// documents handed to it, and takes over what a second start was asked to do while that start exits 0.
// The program's window report shows which windows are open and where the keyboard is.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#include "Automation/ExplorerDBus.h"
#include "PrivateSessionBus.h"
#include "../support/ExplorerStart.h"
#include "../support/PrivateXServer.h"
#include "TestPaths.h"

namespace {

using namespace quillmoor::appkit;
using quillmoor::appkit::testing::callExplorer;
using quillmoor::appkit::testing::entities;
using quillmoor::appkit::testing::ownsExplorerName;
using quillmoor::appkit::testing::ExplorerStart;
using quillmoor::testing::PrivateXServer;

constexpr int kBoundedWaitMs = 20000;

class ExplorerDBusEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning());
        ASSERT_TRUE(home_.isValid());
        connection_ = bus_.connect();
        ASSERT_TRUE(connection_.isConnected());
        qDBusRegisterMetaType<QList<QVariantMap>>();
        startPrimary({});
        // The fixture tree arrives with the first poll, a moment after the window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return intent(QStringLiteral("Find"), {QStringLiteral("1")}).type() == QDBusMessage::ReplyMessage; },
            kBoundedWaitMs));
    }

    // Ends the running program, if any, and starts the one that owns the name from now on.
    void startPrimary(const QStringList &arguments, const QString &display = {}) {
        primary_.reset();
        QFile::remove(QDir(home_.path()).filePath(QStringLiteral("windows.txt")));
        primary_ = std::make_unique<ExplorerStart>(bus_.address(), home_.path(), arguments, display);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ownsName(); }, kBoundedWaitMs));
        // The window is on screen once the report shows it; requests go straight to the coordinator.
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("MainWindow")); },
                                    kBoundedWaitMs));
    }

    bool ownsName() { return ownsExplorerName(connection_, primary_->process().processId()); }

    QString windows() const {
        QFile file(QDir(home_.path()).filePath(QStringLiteral("windows.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int snapshotWindowCount() const { return static_cast<int>(windows().count(QStringLiteral("SnapshotWindow\t"))); }

    QDBusMessage call(const char *interface, const QString &method, const QVariantList &arguments) {
        return callExplorer(connection_, interface, method, arguments, kBoundedWaitMs);
    }
    QDBusMessage intent(const QString &method, const QVariantList &arguments = {}) {
        return call(ExplorerDBus::kIntentsInterface, method, arguments);
    }

    // A snapshot document of the running program's tree, written under the test's folder.
    QString exportedDocument() {
        return quillmoor::appkit::testing::exportedDocument(connection_, home_.path(), kBoundedWaitMs);
    }

    // A later start on the same bus and folders, run to its end.
    int secondStart(const QStringList &arguments) {
        ExplorerStart second(bus_.address(), home_.path(), arguments);
        EXPECT_TRUE(second.process().waitForFinished(kBoundedWaitMs));
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        return second.process().exitCode();
    }

    quillmoor::appkit::testing::PrivateSessionBus bus_;
    QTemporaryDir home_;
    QDBusConnection connection_{QString()};
    std::unique_ptr<ExplorerStart> primary_;
};

TEST_F(ExplorerDBusEndToEndTest, FindAnswersAFixtureProcessByNameAndByPid) {
    for (const QString &query : {QStringLiteral("qlm-alpha"), QStringLiteral("200")}) {
        SCOPED_TRACE(query.toStdString());
        const QDBusMessage reply = intent(QStringLiteral("Find"), {query});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QList<QVariantMap> found = entities(reply);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front().value(QStringLiteral("id")).toString(), QStringLiteral("200-200000"));
        EXPECT_EQ(found.front().value(QStringLiteral("name")).toString(), QStringLiteral("qlm-alpha"));
    }
    EXPECT_TRUE(entities(intent(QStringLiteral("Find"), {QStringLiteral("no-such-process")})).isEmpty());
}

TEST_F(ExplorerDBusEndToEndTest, EndAnswersWhyItCannotActWithTheErrorName) {
    struct Case {
        const char *identifier;
        const char *error;
    };
    const Case cases[] = {
        {"999999-1", ExplorerDBus::kErrorTerminated},  // no such pid any more
        {"200-1", ExplorerDBus::kErrorTerminated},     // the pid is live but names a later process
        {"qlm-alpha", ExplorerDBus::kErrorNotFound},   // not an identifier at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        for (const bool force : {false, true}) {
            const QDBusMessage reply = intent(QStringLiteral("End"), {QString::fromLatin1(c.identifier), force});
            ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error));
        }
    }
    // Nothing was ended: the live process is still in the tree.
    EXPECT_EQ(entities(intent(QStringLiteral("Find"), {QStringLiteral("200")})).size(), 1);
}

TEST_F(ExplorerDBusEndToEndTest, ExportAnswersTheDocumentBytesAndACleanFileName) {
    const QDBusMessage reply = intent(QStringLiteral("Export"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    const QJsonDocument document = QJsonDocument::fromJson(reply.arguments().at(0).toByteArray());
    ASSERT_TRUE(document.isObject());
    EXPECT_TRUE(document.object().contains(QStringLiteral("capture")));
    const QString name = reply.arguments().at(1).toString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".qlmsnapshot"))) << name.toStdString();
    EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
    EXPECT_GT(name.size(), QStringLiteral(".qlmsnapshot").size());
}

TEST_F(ExplorerDBusEndToEndTest, OpenWithASnapshotDocumentOpensASnapshotWindowAndNothingRemote) {
    const QString path = exportedDocument();
    ASSERT_FALSE(path.isEmpty());
    // A remote address is never fetched: it opens nothing.
    const QDBusMessage remote = call(ExplorerDBus::kApplicationInterface, QStringLiteral("Open"),
                                     {QStringList{QStringLiteral("https://example.com/tree.qlmsnapshot")}, QVariantMap()});
    EXPECT_EQ(remote.type(), QDBusMessage::ReplyMessage) << remote.errorMessage().toStdString();
    const QDBusMessage reply = call(ExplorerDBus::kApplicationInterface, QStringLiteral("Open"),
                                    {QStringList{QUrl::fromLocalFile(path).toString()}, QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshotWindowCount() == 1; }, kBoundedWaitMs))
        << windows().toStdString();
}

TEST_F(ExplorerDBusEndToEndTest, ASecondStartHandsItsDocumentToTheRunningOneAndExitsZero) {
    const QString path = exportedDocument();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(secondStart({path}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshotWindowCount() == 1; }, kBoundedWaitMs))
        << windows().toStdString();
    EXPECT_TRUE(ownsName());
}

TEST_F(ExplorerDBusEndToEndTest, TheFirstStartOpensTheDocumentsOnItsOwnCommandLine) {
    const QString path = exportedDocument();
    ASSERT_FALSE(path.isEmpty());
    // Two documents, one as a path and one as a file URL: each opens its own window.
    QFile::copy(path, QDir(home_.path()).filePath(QStringLiteral("again.qlmsnapshot")));
    startPrimary({path, QUrl::fromLocalFile(QDir(home_.path()).filePath(QStringLiteral("again.qlmsnapshot"))).toString()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return snapshotWindowCount() == 2; }, kBoundedWaitMs))
        << windows().toStdString();
}

TEST_F(ExplorerDBusEndToEndTest, ASecondStartHandsItsLauncherActionToTheRunningOne) {
    // The keyboard starts in the tree; the find action of a second start moves it to the search field.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("focus\tquillmoor::appkit::ProcessOutlineView")); },
                                kBoundedWaitMs))
        << windows().toStdString();
    EXPECT_EQ(secondStart({QStringLiteral("--action=find-process")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("focus\tquillmoor::appkit::ToolbarSearchField")); },
                                kBoundedWaitMs))
        << windows().toStdString();
}

TEST_F(ExplorerDBusEndToEndTest, ASecondStartWithTheExportActionExitsOnceTheRequestIsTakenNotWhenTheDialogCloses) {
    // The second start ends while the save dialog its request opened is still up: it waited for the request
    // to be taken, not for the dialog, which nobody closes here.
    ExplorerStart second(bus_.address(), home_.path(), {QStringLiteral("--action=export-process-tree")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QFileDialog\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    // It may have ended already: waitForFinished answers false for a process that has.
    EXPECT_TRUE(second.process().state() == QProcess::NotRunning || second.process().waitForFinished(kBoundedWaitMs));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(windows().contains(QStringLiteral("QFileDialog\t"))) << windows().toStdString();
    EXPECT_EQ(primary_->process().state(), QProcess::Running);
}

TEST_F(ExplorerDBusEndToEndTest, ALauncherActionMadeAsTheProgramStartsIsCarriedOutOnTheTreeItShows) {
    // The program's own action, or one handed to it by a second start while it is still starting: either
    // arrives before the first rows, and is carried out on them.
    enum class Start { withTheAction, handedTheAction };
    enum class Shows { theExportDialog, theSearchFieldWithTheKeyboard };
    struct Case {
        const char *action;
        Start start;
        Shows shows;
    };
    const Case cases[] = {
        {"find-process", Start::withTheAction, Shows::theSearchFieldWithTheKeyboard},
        {"inspect-process", Start::withTheAction, Shows::theSearchFieldWithTheKeyboard},
        {"export-process-tree", Start::withTheAction, Shows::theExportDialog},
        {"freeze-snapshot", Start::withTheAction, Shows::theExportDialog},
        {"freeze-snapshot", Start::handedTheAction, Shows::theExportDialog},
        {"find-process", Start::handedTheAction, Shows::theSearchFieldWithTheKeyboard},
    };
    const QString searchFocus = QStringLiteral("focus\tquillmoor::appkit::ToolbarSearchField");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.start == Start::withTheAction ? ", its own" : ", handed over"));
        const QString action = QStringLiteral("--action=") + QString::fromLatin1(c.action);
        primary_.reset();
        QFile::remove(QDir(home_.path()).filePath(QStringLiteral("windows.txt")));
        primary_ = std::make_unique<ExplorerStart>(bus_.address(), home_.path(),
                                                   c.start == Start::withTheAction ? QStringList{action} : QStringList{});
        if (c.start == Start::handedTheAction) {
            // The name is claimed before the window is built: the hand-over comes while the program starts.
            ASSERT_TRUE(QTest::qWaitFor([&] { return ownsName(); }, kBoundedWaitMs));
            EXPECT_EQ(secondStart({action}), 0);
        }
        if (c.shows == Shows::theExportDialog) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QFileDialog\t")); }, kBoundedWaitMs))
                << windows().toStdString();
            // Of the live tree: it has its rows.
            EXPECT_EQ(entities(intent(QStringLiteral("Find"), {QStringLiteral("200")})).size(), 1);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !entities(intent(QStringLiteral("Find"), {QStringLiteral("200")})).isEmpty(); },
                                    kBoundedWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(searchFocus); }, kBoundedWaitMs))
            << windows().toStdString();
        // And it stays there while the tree follows its polls (four a second here).
        QTest::qWait(1000);
        EXPECT_TRUE(windows().contains(searchFocus)) << windows().toStdString();
        EXPECT_EQ(primary_->process().state(), QProcess::Running);
    }
}

TEST_F(ExplorerDBusEndToEndTest, FreezeIsAnsweredWhileTheSaveDialogIsOpen) {
    const QDBusMessage reply = intent(QStringLiteral("Freeze"), {QString()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QFileDialog\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    // The program still answers other calls with the dialog open.
    EXPECT_EQ(entities(intent(QStringLiteral("Find"), {QStringLiteral("200")})).size(), 1);
}

TEST_F(ExplorerDBusEndToEndTest, ExportOrFreezeAskedAgainBringsItsOpenDialogForwardInsteadOfASecondOne) {
    const QString dialog = QStringLiteral("QFileDialog\t");
    EXPECT_EQ(intent(QStringLiteral("Freeze"), {QString()}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(dialog); }, kBoundedWaitMs)) << windows().toStdString();
    EXPECT_EQ(intent(QStringLiteral("Freeze"), {QString()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(secondStart({QStringLiteral("--action=export-process-tree")}), 0);
    EXPECT_EQ(secondStart({QStringLiteral("--action=freeze-snapshot")}), 0);
    // Find waits behind the requests before it, so once it answers they have all been carried out.
    EXPECT_EQ(entities(intent(QStringLiteral("Find"), {QStringLiteral("200")})).size(), 1);
    EXPECT_EQ(windows().count(dialog), 1) << windows().toStdString();
}

TEST_F(ExplorerDBusEndToEndTest, EndOfALiveChildIsAnsweredAtOnceAndTheChildLivesUntilTheUserConfirms) {
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (gdbus.isEmpty() || xdotool.isEmpty()) GTEST_SKIP() << "gdbus or xdotool is not installed";
    PrivateXServer x;
    if (x.display().isEmpty()) GTEST_SKIP() << "no X server could be started";

    QProcess child;
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(child.waitForStarted(kBoundedWaitMs));
    const QString pid = QString::number(child.processId());

    // The program over the real processes, on the X display, so that the confirmation can be answered.
    startPrimary({}, x.display());
    QString identifier;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QVariantMap> found = entities(intent(QStringLiteral("Find"), {pid}));
            if (found.size() == 1) identifier = found.front().value(QStringLiteral("id")).toString();
            return !identifier.isEmpty();
        },
        kBoundedWaitMs));

    // The call is answered while the confirmation is still open, as a command-line caller sees it.
    QProcess call;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    call.setProcessEnvironment(environment);
    QElapsedTimer answeredAfter;
    answeredAfter.start();
    call.start(gdbus, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                       QString::fromLatin1(ExplorerDBus::kServiceName), QStringLiteral("--object-path"),
                       QString::fromLatin1(ExplorerDBus::kObjectPath), QStringLiteral("--timeout"), QStringLiteral("10"),
                       QStringLiteral("--method"), QString::fromLatin1(ExplorerDBus::kIntentsInterface) + QStringLiteral(".End"),
                       identifier, QStringLiteral("false")});
    ASSERT_TRUE(call.waitForFinished(kBoundedWaitMs));
    EXPECT_EQ(call.exitCode(), 0) << call.readAllStandardError().toStdString();
    std::cout << "End answered after " << answeredAfter.elapsed() << " ms\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QMessageBox\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    EXPECT_EQ(child.state(), QProcess::Running);
    EXPECT_FALSE(child.waitForFinished(500));  // nothing is sent before the user answers

    // The user consents: the confirmation's first button is the default one.
    QStringList ids = x.run(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(primary_->process().processId())})
                          .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(ids.isEmpty());
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toULongLong() < b.toULongLong(); });
    x.run(xdotool, {QStringLiteral("windowfocus"), ids.last()});
    x.run(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(child.waitForFinished(kBoundedWaitMs)) << windows().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);  // ended by the signal
    primary_.reset();  // before its X server goes
}

TEST_F(ExplorerDBusEndToEndTest, APlainSecondStartRaisesTheRunningOneAndExitsZero) {
    EXPECT_EQ(secondStart({}), 0);
    EXPECT_TRUE(ownsName());
    EXPECT_EQ(primary_->process().state(), QProcess::Running);
}

TEST(ExplorerDBusNameTakenTest, AStartWhoseRequestIsNotTakenExitsWithAFailure) {
    // The name is held by a peer that serves no application object: the hand-over fails.
    quillmoor::appkit::testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection squatter = bus.connect();
    ASSERT_TRUE(squatter.registerService(QString::fromLatin1(ExplorerDBus::kServiceName)));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ExplorerStart start(bus.address(), home.path(), {QStringLiteral("--action=find-process")});
    ASSERT_TRUE(start.process().waitForFinished(kBoundedWaitMs));
    EXPECT_EQ(start.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.process().exitCode(), 1);
}

}  // namespace
