// The real program's end. It quits (Ctrl+Q on its window) while work it never waits for is under way: an
// inspector load and a document read, each held by a file system that stopped answering, and a sample of a
// process that ends meanwhile, and while it hands a copied pid to a clipboard manager. Its exit is held once exit
// has destroyed what it destroys, and only then are the file systems cut off and the sampled process killed, so
// that whatever the program left running goes on over that state. And what the user copied goes to the desktop's
// clipboard manager as the program quits, when there is one to take it. And a start made while the program ends
// runs as the instance, whatever holds the end.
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
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include "../Automation/PrivateSessionBus.h"
#include "../support/ExplorerStart.h"
#include "../support/FakeClipboardManager.h"
#include "../support/PrivateXServer.h"
#include "../support/ProgramOnDisplayTest.h"
#include "../support/SignalChild.h"
#include "../support/WindowCloseRequest.h"
#include "Automation/ExplorerDBus.h"
#include "StallingFuseMount.h"
#include "TestPaths.h"

namespace {

using namespace quillmoor::appkit;
using quillmoor::appkit::testing::callExplorer;
using quillmoor::appkit::testing::askWindowToClose;
using quillmoor::appkit::testing::clipboardText;
using quillmoor::appkit::testing::entities;
using quillmoor::appkit::testing::exportedDocument;
using quillmoor::appkit::testing::ownsExplorerName;
using quillmoor::appkit::testing::ExplorerStart;
using quillmoor::appkit::testing::FakeClipboardManager;
using quillmoor::appkit::testing::PrivateSessionBus;
using quillmoor::appkit::testing::ProgramOnDisplayTest;
using quillmoor::appkit::testing::signalChild;
using quillmoor::testing::PrivateXServer;
using quillmoor::testing::StallingFuseMount;

constexpr int kBoundedWaitMs = 20000;
constexpr int kHoldMs = 4000;
constexpr std::chrono::milliseconds kClipboardReadWait{2000};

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

class ProgramEndTest : public ProgramOnDisplayTest {
protected:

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

    QString windows(const QString &report = QStringLiteral("windows.txt")) const {
        QFile file(QDir(programHome_).filePath(report));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the program with its folders under `home` and takes down the welcome tour of its first start.
    void startProgram(const QString &home, const QProcessEnvironment &extra = {}) {
        programHome_ = home;
        program_ = std::make_unique<ExplorerStart>(bus_.address(), home, QStringList{}, x_.display(), extra);
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs))
            << windows().toStdString();
        press(QStringLiteral("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs));
    }

    // Copies the selected row's pid with its keys. They are pressed again until a reader gets `pid` from the
    // program, which then owns the clipboard.
    void copySelectedPid(const QByteArray &pid) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                press(QStringLiteral("ctrl+shift+c"));
                return clipboardText(x_.display(), kClipboardReadWait) == pid;
            },
            kBoundedWaitMs));
    }

    QString programHome_;
};

TEST_F(ProgramEndTest, QuittingWhileAnInspectorLoadADocumentReadAndASampleAreUnderWayEndsCleanly) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system needs root";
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
    // The end also hands the clipboard to a manager, turning the event loop while all that work is under way.
    FakeClipboardManager manager(x_.display(), FakeClipboardManager::Answer::savesTheText);
    ASSERT_TRUE(manager.isRunning()) << manager.startFailure();
    startProgram(home_.path(), extra);
    if (HasFatalFailure()) return;

    const QString inspectedId = identifierOf(inspected->processId());
    ASSERT_FALSE(inspectedId.isEmpty());
    EXPECT_EQ(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Inspect"), {inspectedId, QString()}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return executables->heldOpens() > 0; }, kBoundedWaitMs))
        << "the inspector did not read the executable";
    copySelectedPid(QByteArray::number(inspected->processId()));
    if (HasFatalFailure()) return;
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
    // The end has begun once the program gives its bus name up; only then may the held work go on, or a failure
    // it reports would put an alert up before the quit is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ownsExplorerName(connection_, programPid); }, kBoundedWaitMs));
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
    EXPECT_EQ(manager.saveRequests(), 1);
}

// The pid of the selected row is copied (Ctrl+Shift+C) and the program quits with Ctrl+Q. A manager that saves
// the clipboard has the text once the program has ended; with no manager, or one that never answers, the quit
// still ends; with nothing copied the manager is not asked, nor after a termination signal, whose end is
// immediate.
TEST_F(ProgramEndTest, WhatWasCopiedGoesToTheClipboardManagerAsTheProgramQuits) {
    enum class Manager { none, saves, neverAnswers };
    struct Case {
        const char *name;
        Manager manager;
        bool copies;
        bool bySignal;
        int saveRequests;
        bool keptAfterTheEnd;
    };
    const Case cases[] = {
        {"a manager saves what was copied", Manager::saves, true, false, 1, true},
        {"nothing copied, nothing to save", Manager::saves, false, false, 0, false},
        {"no manager, the copy goes with the program", Manager::none, true, false, 0, false},
        {"a manager that never answers does not hold the end", Manager::neverAnswers, true, false, 1, false},
        {"a termination signal ends the program at once", Manager::saves, true, true, 0, false},
    };
    std::unique_ptr<QProcess> selected = startChild(QStringLiteral("sleep"), {QStringLiteral("1000")});
    const QByteArray pid = QByteArray::number(selected->processId());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeClipboardManager> manager;
        if (c.manager != Manager::none) {
            manager = std::make_unique<FakeClipboardManager>(
                x_.display(), c.manager == Manager::saves ? FakeClipboardManager::Answer::savesTheText
                                                          : FakeClipboardManager::Answer::never);
            ASSERT_TRUE(manager->isRunning()) << manager->startFailure();
        }
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        startProgram(home.path());
        if (HasFatalFailure()) return;

        if (c.copies) {
            const QString id = identifierOf(selected->processId());
            ASSERT_FALSE(id.isEmpty());
            ASSERT_EQ(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Inspect"), {id, QString()}).type(),
                      QDBusMessage::ReplyMessage);
            copySelectedPid(pid);
            if (HasFatalFailure()) return;
        }

        QProcess &process = program_->process();
        if (c.bySignal) {
            signalChild(process, SIGTERM);
        } else {
            press(QStringLiteral("ctrl+q"));
        }
        ASSERT_TRUE(process.waitForFinished(kBoundedWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        if (manager) {
            EXPECT_EQ(manager->saveRequests(), c.saveRequests);
        }
        const std::optional<QByteArray> kept = clipboardText(x_.display(), kClipboardReadWait);
        if (c.keptAfterTheEnd) {
            EXPECT_EQ(kept, std::optional<QByteArray>(pid));
        } else {
            EXPECT_EQ(kept, std::nullopt);
        }
        program_.reset();
    }
    killChild(*selected);
}

// Someone quits and starts the program again at once, or a script restarts it: the new start finds the ending
// one still on the bus. It runs as the instance (its window shows, the document given to it opens) whatever
// holds the end (a clipboard manager that never answers, a write that never finishes), whichever way the end
// came, and wherever in the end it starts; the end itself goes on as before, the clipboard handed over.
TEST_F(ProgramEndTest, AStartMadeWhileTheProgramEndsRunsAsTheInstance) {
    enum class Hold { managerNeverAnswers, managerSaves, writeNeverFinishes };
    enum class Ending { ctrlQ, windowClose, signal };
    // When the second start comes, once the main window went (the end began, the keys or the signal were
    // taken): at once, once the first gave the name up, or a while after.
    enum class Moment { atOnce, nameGivenUp, after20ms, after150ms, after400ms };
    struct Case {
        const char *name;
        Hold hold;
        Ending ending;
        Moment moment;
        bool document;
        const char *action = nullptr;  // a launcher action the second start brings
    };
    const Case cases[] = {
        {"a manager that never answers, at once", Hold::managerNeverAnswers, Ending::ctrlQ, Moment::atOnce, false},
        {"a manager that never answers, the name given up, a document", Hold::managerNeverAnswers, Ending::ctrlQ,
         Moment::nameGivenUp, true},
        {"a manager that never answers, 150 ms in, a document", Hold::managerNeverAnswers, Ending::ctrlQ,
         Moment::after150ms, true},
        {"a manager that never answers, the window closed, 400 ms in", Hold::managerNeverAnswers, Ending::windowClose,
         Moment::after400ms, false},
        {"a manager that saves, 20 ms in, a document", Hold::managerSaves, Ending::ctrlQ, Moment::after20ms, true},
        {"a write that never finishes, at once, a document", Hold::writeNeverFinishes, Ending::ctrlQ, Moment::atOnce,
         true},
        {"a write that never finishes, the window closed, the name given up", Hold::writeNeverFinishes,
         Ending::windowClose, Moment::nameGivenUp, false},
        {"a write that never finishes, 400 ms in, a document", Hold::writeNeverFinishes, Ending::ctrlQ,
         Moment::after400ms, true},
        {"a termination signal, a write that never finishes, 150 ms in, a document", Hold::writeNeverFinishes,
         Ending::signal, Moment::after150ms, true},
        {"a manager that saves, 150 ms in, the freeze action", Hold::managerSaves, Ending::ctrlQ, Moment::after150ms,
         false, "freeze-snapshot"},
        {"a write that never finishes, the name given up, the export action", Hold::writeNeverFinishes, Ending::ctrlQ,
         Moment::nameGivenUp, false, "export-process-tree"},
    };
    std::unique_ptr<QProcess> selected = startChild(QStringLiteral("sleep"), {QStringLiteral("1000")});
    const QByteArray pid = QByteArray::number(selected->processId());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        std::unique_ptr<FakeClipboardManager> manager;
        QProcessEnvironment extra;
        const QString hold = QDir(home.path()).filePath(QStringLiteral("hold"));
        if (c.hold == Hold::writeNeverFinishes) {
            extra.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(quillmoor::testing::writeHoldLibrary()));
            extra.insert(QStringLiteral("QLM_TEST_WRITE_HOLD"), hold);
            // The settings: the window's own report is written elsewhere and goes on.
            extra.insert(QStringLiteral("QLM_TEST_WRITE_HOLD_UNDER"), QDir(home.path()).filePath(QStringLiteral("XDG_CONFIG_HOME")));
            const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
            extra.insert(QStringLiteral("ASAN_OPTIONS"),
                         (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("verify_asan_link_order=0"));
        } else {
            manager = std::make_unique<FakeClipboardManager>(
                x_.display(), c.hold == Hold::managerSaves ? FakeClipboardManager::Answer::savesTheText
                                                           : FakeClipboardManager::Answer::never);
            ASSERT_TRUE(manager->isRunning()) << manager->startFailure();
        }
        startProgram(home.path(), extra);
        if (HasFatalFailure()) return;
        QProcess &first = program_->process();
        // Once the tree lists the processes.
        const QString id = identifierOf(selected->processId());
        ASSERT_FALSE(id.isEmpty());
        const QString document = c.document ? exportedDocument(connection_, home.path(), kBoundedWaitMs) : QString();
        if (c.document) {
            ASSERT_FALSE(document.isEmpty());
        }

        if (manager) {
            // Owning the clipboard, the end hands it over.
            ASSERT_EQ(call(ExplorerDBus::kIntentsInterface, QStringLiteral("Inspect"), {id, QString()}).type(),
                      QDBusMessage::ReplyMessage);
            copySelectedPid(pid);
            if (HasFatalFailure()) return;
        } else {
            // A setting changed just before quitting, whose write never reaches the disk: the end waits for it.
            QFile(hold).open(QIODevice::WriteOnly);
            press(QStringLiteral("ctrl+2"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(hold + QStringLiteral(".held")); }, kBoundedWaitMs))
                << "the setting was not written";
        }

        switch (c.ending) {
        case Ending::ctrlQ: press(QStringLiteral("ctrl+q")); break;
        case Ending::windowClose: ASSERT_TRUE(askWindowToClose(x_.display(), mainWindow())); break;
        case Ending::signal: signalChild(first, SIGTERM); break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow() == XCB_WINDOW_NONE; }, kBoundedWaitMs));
        switch (c.moment) {
        case Moment::atOnce: break;
        case Moment::nameGivenUp:
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ownsExplorerName(connection_, first.processId()); }, kBoundedWaitMs));
            break;
        case Moment::after20ms: std::this_thread::sleep_for(std::chrono::milliseconds(20)); break;
        case Moment::after150ms: std::this_thread::sleep_for(std::chrono::milliseconds(150)); break;
        case Moment::after400ms: std::this_thread::sleep_for(std::chrono::milliseconds(400)); break;
        }
        QProcessEnvironment secondReport;
        secondReport.insert(QStringLiteral("QLM_TEST_WINDOW_REPORT"), QDir(home.path()).filePath(QStringLiteral("second.txt")));
        QStringList secondArguments;
        if (c.document) secondArguments << document;
        if (c.action) secondArguments << QStringLiteral("--action=") + QString::fromLatin1(c.action);
        ExplorerStart second(bus_.address(), home.path(), secondArguments, x_.display(), secondReport);
        EXPECT_TRUE(QTest::qWaitFor([&] { return windows(QStringLiteral("second.txt")).contains(QStringLiteral("MainWindow\t")); },
                                    kBoundedWaitMs))
            << "the second start's window did not show; it ended with " << second.process().exitCode();
        if (c.document) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return windows(QStringLiteral("second.txt")).contains(QStringLiteral("SnapshotWindow\t")); },
                kBoundedWaitMs))
                << windows(QStringLiteral("second.txt")).toStdString();
        }
        if (c.action) {
            // Carried out on the tree the second start shows: its export dialog.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return windows(QStringLiteral("second.txt")).contains(QStringLiteral("QFileDialog\t")); },
                kBoundedWaitMs))
                << windows(QStringLiteral("second.txt")).toStdString();
        }
        EXPECT_EQ(second.process().state(), QProcess::Running);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownsExplorerName(connection_, second.process().processId()); }, kBoundedWaitMs));

        // The first ends as it would have alone.
        QFile::remove(hold);
        ASSERT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(kBoundedWaitMs));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        if (manager && c.ending != Ending::signal) {
            EXPECT_EQ(manager->saveRequests(), 1);
        }
        program_.reset();
    }
    killChild(*selected);
}

}  // namespace
