// The real program whose first rows are late, as over a loaded machine's many processes: its polls are held
// (the test variant's hold file) while the user quits it, minimises it or stops polling, with a launcher action
// waiting for the rows. A quit ends it whatever waits; a window minimised as it maps still gets its rows, and
// what waited for them is carried out, a dialog bringing its window back; with polling stopped an export says
// why there is nothing to export, once however often it is asked, and the bus says why it finds nothing.
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "../support/ExplorerStart.h"
#include "../support/PrivateWindowManager.h"
#include "../support/ProgramOnDisplayTest.h"
#include "../support/SignalChild.h"
#include "../support/WindowCloseRequest.h"
#include "Application/HeldPollTelemetry.h"
#include "Application/OutlineRowReport.h"
#include "Automation/ExplorerDBus.h"
#include "Outline/ResumePollingHint.h"
#include "Platform/XcbAtom.h"

namespace {

using namespace quillmoor::appkit;
using quillmoor::appkit::testing::askWindowToClose;
using quillmoor::appkit::testing::callExplorer;
using quillmoor::appkit::testing::entities;
using quillmoor::appkit::testing::ExplorerStart;
using quillmoor::appkit::testing::ownsExplorerName;
using quillmoor::appkit::testing::ProgramOnDisplayTest;
using quillmoor::appkit::testing::signalChild;
using quillmoor::testing::PrivateWindowManager;

// The X window's ICCCM state as its window manager set it: 1 normal, 3 iconic (minimised); 0 when unset.
uint32_t wmState(const QString &display, xcb_window_t window) {
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    uint32_t state = 0;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_atom_t wmStateAtom = internXcbAtom(c, "WM_STATE");
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmStateAtom, wmStateAtom, 0, 2), nullptr);
        if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
            state = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        }
        std::free(reply);
    }
    xcb_disconnect(c);
    return state;
}

class BeforeTheFirstRowsTest : public ProgramOnDisplayTest {
protected:
    void SetUp() override {
        ProgramOnDisplayTest::SetUp();
        holdFile_ = QDir(home_.path()).filePath(QStringLiteral("hold-polls"));
    }

    // A window manager on the test's display, which minimises and restores windows as a desktop's does.
    void startWindowManager() {
        if (PrivateWindowManager::program().isEmpty()) GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(windowManager_.start(x_.display(), home_.filePath(QStringLiteral("window-manager"))));
        // Once it runs it names itself on the root window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasWindowManager(); }, kBoundedWaitMs));
    }
    bool hasWindowManager() const {
        xcb_connection_t *c = xcb_connect(x_.display().toLocal8Bit().constData(), nullptr);
        bool found = false;
        if (xcb_connection_has_error(c) == 0) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const xcb_atom_t check = internXcbAtom(c, "_NET_SUPPORTING_WM_CHECK");
            xcb_get_property_reply_t *reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply != nullptr && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
        }
        xcb_disconnect(c);
        return found;
    }

    // The program in UI-test mode on the test's display, its polls held until releasePolls().
    void startHeld(const QStringList &arguments) {
        QFile hold(holdFile_);
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        hold.close();
        QProcessEnvironment extra;
        extra.insert(QString::fromLatin1(HeldPollTelemetry::kEnvironmentVariable), holdFile_);
        extra.insert(QString::fromLatin1(OutlineRowReport::kEnvironmentVariable), rowReport());
        QFile::remove(report());
        QFile::remove(rowReport());
        program_ = std::make_unique<ExplorerStart>(bus_.address(), home_.path(),
                                                   QStringList{QStringLiteral("-UITesting")} + arguments, x_.display(),
                                                   extra);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ownsExplorerName(connection_, program_->process().processId()); },
                                    kBoundedWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow() != XCB_WINDOW_NONE; }, kBoundedWaitMs))
            << windows().toStdString();
    }
    void releasePolls() { ASSERT_TRUE(QFile::remove(holdFile_)); }

    QString report() const { return QDir(home_.path()).filePath(QStringLiteral("windows.txt")); }
    QString windows() const { return contents(report()); }
    // Where the keyboard is: the focused widget's class and name, and a text field's text.
    QString focus() const {
        for (const QString &line : windows().split(u'\n')) {
            if (line.startsWith(QStringLiteral("focus\t"))) return line.mid(6);
        }
        return {};
    }
    QString rowReport() const { return QDir(home_.path()).filePath(QStringLiteral("rows.txt")); }
    bool treeShowsRows() const { return !contents(rowReport()).isEmpty(); }
    static QString contents(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The live tree has its rows: the bus's Find waits for them, and answers after the tree's pass that took
    // them in. `pid`: a process the tree shows (the UI-test tree's 200 unless given).
    void waitForTheLiveRows(const QString &pid = QStringLiteral("200")) {
        const QDBusMessage reply =
            callExplorer(connection_, ExplorerDBus::kIntentsInterface, QStringLiteral("Find"), {pid}, kBoundedWaitMs);
        ASSERT_EQ(entities(reply).size(), 1) << reply.errorMessage().toStdString();
    }

    // The program's end: status 0 within the bound, the polls still held.
    void expectEndsWithStatusZero() {
        QProcess &process = program_->process();
        EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(kBoundedWaitMs))
            << "still running; windows: " << windows().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(QFile::exists(holdFile_)) << "the end did not wait for the rows";
    }

    QString holdFile_;
    PrivateWindowManager windowManager_;
};

TEST_F(BeforeTheFirstRowsTest, AQuitEndsTheProgramWhateverLauncherActionWaitsForTheRows) {
    enum class Quit { ctrlQ, windowClose, signal };
    const char *actions[] = {"find-process", "inspect-process", "export-process-tree", "freeze-snapshot"};
    for (const char *action : actions) {
        for (const Quit quit : {Quit::ctrlQ, Quit::windowClose, Quit::signal}) {
            SCOPED_TRACE(std::string(action) + (quit == Quit::ctrlQ        ? ", Ctrl+Q"
                                                : quit == Quit::windowClose ? ", the window's close"
                                                                            : ", SIGTERM"));
            startHeld({QStringLiteral("--action=") + QString::fromLatin1(action)});
            if (HasFatalFailure()) return;
            switch (quit) {
            case Quit::ctrlQ: press(QStringLiteral("ctrl+q")); break;
            case Quit::windowClose: ASSERT_TRUE(askWindowToClose(x_.display(), mainWindow())); break;
            case Quit::signal: signalChild(program_->process(), SIGTERM); break;
            }
            expectEndsWithStatusZero();
            program_.reset();
        }
    }
}

TEST_F(BeforeTheFirstRowsTest, AWindowMinimisedAsItMapsGetsItsRowsAndWhatWaitedForThemIsCarriedOut) {
    startWindowManager();
    if (IsSkipped() || HasFatalFailure()) return;
    enum class Then { foundOverTheBus, exportDialog, frozenOverTheBus };
    struct Case {
        const char *label;
        QStringList arguments;
        Then then;
    };
    const Case cases[] = {
        {"a plain start, found over the bus", {}, Then::foundOverTheBus},
        {"a start with the export action", {QStringLiteral("--action=export-process-tree")}, Then::exportDialog},
        {"a start with the freeze action", {QStringLiteral("--action=freeze-snapshot")}, Then::exportDialog},
        {"a plain start, frozen over the bus", {}, Then::frozenOverTheBus},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        startHeld(c.arguments);
        if (HasFatalFailure()) return;
        const xcb_window_t window = mainWindow();
        // The window asks to be activated as it appears, once it is mapped: minimised before that request is
        // handled, the window manager would restore it. Its focus tells that it was.
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("focus\t")); }, kBoundedWaitMs))
            << windows().toStdString();
        x_.run(xdotool_, {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return wmState(x_.display(), window) == 3; }, kBoundedWaitMs));
        // The program has seen its window go out of sight before any poll returned; now the polls come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("\tminimized\n")); }, kBoundedWaitMs))
            << windows().toStdString();
        releasePolls();
        if (c.then == Then::frozenOverTheBus) {
            const QDBusMessage reply = callExplorer(connection_, ExplorerDBus::kIntentsInterface,
                                                    QStringLiteral("Freeze"), {QString()}, kBoundedWaitMs);
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
        if (c.then != Then::foundOverTheBus) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QFileDialog\t")); },
                                        kBoundedWaitMs))
                << windows().toStdString();
            // The dialog comes with its window, restored, not left minimised behind it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return wmState(x_.display(), window) == 1; }, kBoundedWaitMs));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !windows().contains(QStringLiteral("\tminimized\n")); },
                                        kBoundedWaitMs))
                << windows().toStdString();
        } else {
            const QDBusMessage reply = callExplorer(connection_, ExplorerDBus::kIntentsInterface,
                                                    QStringLiteral("Find"), {QStringLiteral("200")}, kBoundedWaitMs);
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_EQ(entities(reply).size(), 1);
        }
        program_.reset();
    }
}

TEST_F(BeforeTheFirstRowsTest, WithPollingStoppedBeforeTheRowsAnExportSaysWhyThereIsNothingToExport) {
    // The start's own export waits for the rows; the stop lets it through.
    startHeld({QStringLiteral("--action=export-process-tree")});
    if (HasFatalFailure()) return;
    press(QStringLiteral("ctrl+period"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("QMessageBox\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    // Another one handed to the program by a second start, as the launcher does, while the alert shows.
    ExplorerStart second(bus_.address(), home_.path(),
                         {QStringLiteral("-UITesting"), QStringLiteral("--action=export-process-tree")}, x_.display());
    ASSERT_TRUE(second.process().waitForFinished(kBoundedWaitMs));
    EXPECT_EQ(second.process().exitCode(), 0);

    // What looks for a process on the bus hears why there is none to look at, not that it does not exist. Find
    // waits in line behind the second export: once it is answered, that export has been taken.
    const QString why = ResumePollingHint::sentence("snapshot.export.empty.pollingStopped");
    const std::pair<QString, QVariantList> calls[] = {
        {QStringLiteral("Find"), {QStringLiteral("200")}},
        {QStringLiteral("Inspect"), {QStringLiteral("200-1"), QString()}},
        {QStringLiteral("Inspect"), {QString(), QStringLiteral("200")}},
    };
    for (const auto &[method, arguments] : calls) {
        const QDBusMessage reply =
            callExplorer(connection_, ExplorerDBus::kIntentsInterface, method, arguments, kBoundedWaitMs);
        EXPECT_EQ(reply.errorName().toStdString(), ExplorerDBus::kErrorNotFound) << method.toStdString();
        EXPECT_EQ(reply.errorMessage().toStdString(), why.toStdString()) << method.toStdString();
    }
    EXPECT_FALSE(windows().contains(QStringLiteral("QFileDialog\t"))) << windows().toStdString();
    // One alert, not one per export: once answered, none is left.
    press(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows().contains(QStringLiteral("QMessageBox\t")); }, kBoundedWaitMs))
        << windows().toStdString();
}

// What the user types while the first rows are late stays where it was typed: the rows take the keyboard only
// from a window nobody touched, a search that matches later never takes it, and the launcher's Find Process puts
// it in the search field as soon as the window shows.
TEST_F(BeforeTheFirstRowsTest, KeysTypedBeforeTheRowsStayWhereTheyWereTypedAndAnUntouchedStartGivesTheTreeTheKeyboard) {
    const QString tree = QStringLiteral("quillmoor::appkit::ProcessOutlineView\t");
    const QString field = QStringLiteral("quillmoor::appkit::ToolbarSearchField\t");
    struct Case {
        const char *label;
        QStringList arguments;
        bool ctrlF;               // the user's own Ctrl+F first
        const char *before;       // typed before the rows; none: nobody touches the window
        bool matchesOnlyLater;    // what was typed matches nothing; BackSpace twice once the rows are there
        const char *after;        // typed once the rows are there
        const char *text;         // the field's whole text at the end, with the keyboard in it; none: in the tree
    };
    const Case cases[] = {
        {"Ctrl+F, typing on through the rows", {}, true, "q l m", false, "minus a l", "qlm-al"},
        {"a search that matches only later", {}, true, "q z q", true, "l m", "qlm"},
        {"the launcher's Find Process, typed at once", {QStringLiteral("--action=find-process")}, false, "q l m", false,
         "minus a l", "qlm-al"},
        {"a start nobody touched", {}, false, nullptr, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        startHeld(c.arguments);
        if (HasFatalFailure()) return;
        if (c.ctrlF) {
            press(QStringLiteral("ctrl+f"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return focus().startsWith(field); }, kBoundedWaitMs)) << focus().toStdString();
        }
        if (c.before != nullptr) press(QString::fromLatin1(c.before));
        releasePolls();
        waitForTheLiveRows();
        if (HasFatalFailure()) return;
        if (c.matchesOnlyLater) {
            EXPECT_FALSE(treeShowsRows());
            press(QStringLiteral("BackSpace BackSpace"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return treeShowsRows(); }, kBoundedWaitMs));
            // The tree follows its polls, four a second here, with the search matching now.
            QTest::qWait(1000);
        } else if (c.before != nullptr) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return treeShowsRows(); }, kBoundedWaitMs));
        }
        if (c.after != nullptr) press(QString::fromLatin1(c.after));
        if (c.text != nullptr) {
            // The field's line ends with its text.
            const QString text = u'\t' + QString::fromLatin1(c.text);
            EXPECT_TRUE(QTest::qWaitFor([&] { return focus().startsWith(field) && focus().endsWith(text); }, kBoundedWaitMs))
                << "expected the field with " << c.text << "\n" << windows().toStdString();
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return focus().startsWith(tree); }, kBoundedWaitMs))
                << windows().toStdString();
        }
        program_.reset();
    }
}

// The first start's welcome tour holds the keyboard: a launcher's Find Process asked meanwhile is carried out as
// the tour closes, with the keyboard in the search field then.
TEST_F(BeforeTheFirstRowsTest, ALauncherFindAskedWhileTheWelcomeTourIsOpenIsCarriedOutAsItCloses) {
    // A window manager gives the keyboard back to the main window as the tour goes.
    startWindowManager();
    if (IsSkipped() || HasFatalFailure()) return;
    // Over the real processes, in a home that has not seen the tour.
    program_ = std::make_unique<ExplorerStart>(bus_.address(), home_.path(), QStringList{}, x_.display());
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs))
        << windows().toStdString();
    ExplorerStart second(bus_.address(), home_.path(), {QStringLiteral("--action=find-process")}, x_.display());
    ASSERT_TRUE(second.process().waitForFinished(kBoundedWaitMs));
    EXPECT_EQ(second.process().exitCode(), 0);
    waitForTheLiveRows(QString::number(program_->process().processId()));
    press(QStringLiteral("Escape"));  // takes the tour down
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows().contains(QStringLiteral("WelcomeSheet\t")); }, kBoundedWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return focus().startsWith(QStringLiteral("quillmoor::appkit::ToolbarSearchField\t")); },
                                kBoundedWaitMs))
        << windows().toStdString();
    // And it stays there while the tree follows its polls.
    QTest::qWait(1000);
    EXPECT_TRUE(focus().startsWith(QStringLiteral("quillmoor::appkit::ToolbarSearchField\t"))) << windows().toStdString();
}

}  // namespace
