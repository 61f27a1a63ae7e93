// The coordinator's process actions: confirmation, the identity actually signalled, the helper notices and
// the other actions' effects, against recorded seams.
#include <QClipboard>
#include <QGuiApplication>

#include "ActionTestSupport.h"
#include "Inspection/InspectorTexts.h"
#include "Outline/ProcessContextMenuBuilder.h"

namespace quillmoor::appkit::testing {
namespace {

using Action = core::ProcessContextAction;
using Kind = core::ProcessControlSignalKind;
using Style = AlertRequest::Style;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class CoordinatorProcessActionsTest : public ActionFixture {};

// init (1) is the parent of shell (10), which has three children: an ordinary one (11), a stopped
// one (12) and a zombie (13). The last two are there for the cases in which an action depends on
// the process's state.
std::vector<core::ProcessSummary> ownTree() {
    return {ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor"),
            ownRow(12, 10, "stopped", 1000, core::ProcessStatus::stopped),
            ownRow(13, 10, "zombie", 1000, core::ProcessStatus::zombie)};
}

// Runs each action from request to signal. An empty `confirmation` means that no alert may appear,
// an empty `sentKind` that no signal may go out.
TEST_F(CoordinatorProcessActionsTest, SignalsAskFirstAndSendTheExactIdentityOnlyOnConsent) {
    const struct {
        Action action;
        int32_t pid;
        int answer;  // 0 consents, 1 cancels
        std::optional<Style> confirmation;
        std::optional<Kind> sentKind;
    } cases[] = {
        {Action::quit, 11, 0, Style::warning, Kind::terminate},
        {Action::quit, 11, 1, Style::warning, std::nullopt},
        {Action::forceQuit, 11, 0, Style::critical, Kind::forceTerminate},
        {Action::suspend, 11, 0, Style::warning, Kind::suspend},
        {Action::suspend, 11, 1, Style::warning, std::nullopt},
        {Action::resume, 12, 1, std::nullopt, Kind::resume},  // never asked about
        {Action::quit, 13, 0, std::nullopt, std::nullopt},    // a zombie: disabled, silent
        {Action::suspend, 12, 0, std::nullopt, std::nullopt}, // already stopped: hidden
        {Action::quit, 1, 0, std::nullopt, std::nullopt},     // pid 1 is never signalled
    };
    // One coordinator serves all cases: the recorded sender only notes the signal, so pid 11 is
    // still in the tree after the first case has "quit" it.
    AppCoordinator &c = makeReady(ownTree());
    for (const auto &k : cases) {
        sent.clear();
        alerts->shown.clear();
        // Replaces the whole script instead of adding to it. A case without an alert, such as
        // resume, never takes its answer, which would otherwise fall to the next case.
        alerts->answers = {k.answer};
        const core::ProcessSummary summary = c.processStore().liveProcessesByIdentity().at(id(k.pid));
        c.performProcessAction(k.action, summary);
        // The action's work goes through the manual executor, so the expectations below hold only
        // after the posted part has run.
        executor->runPosted();
        const auto what = ::testing::Message() << static_cast<int>(k.action) << " pid " << k.pid << " answer " << k.answer;
        if (k.confirmation) {
            // Has to stop the test on failure, because the next lines read shown[0].
            ASSERT_EQ(alerts->shown.size(), 1u) << what;
            EXPECT_EQ(alerts->shown[0].style, *k.confirmation) << what;
            EXPECT_TRUE(alerts->shown[0].informativeText.contains(summary.name)) << what;
            EXPECT_TRUE(alerts->shown[0].informativeText.contains(QString::number(k.pid))) << what;
        } else {
            EXPECT_TRUE(alerts->shown.empty()) << what;
        }
        if (k.sentKind) {
            // Comparing the full list also catches a signal sent twice or to a second process.
            EXPECT_EQ(sent, (std::vector<Sent>{{*k.sentKind, id(k.pid)}})) << what;
        } else {
            EXPECT_TRUE(sent.empty()) << what;
        }
    }
}

// The dialog can stand open across polls. Whatever the row said, only the identity still alive is signalled.
TEST_F(CoordinatorProcessActionsTest, AProcessThatEndedOrLostItsPidWhileConfirmingIsNotSignalled) {
    // In the first case pid 11 is gone. In the second the number is in use again, but with start
    // time 5000 instead of 1000, so a check of the pid alone would hit the wrong process.
    const struct {
        const char *name;
        std::vector<core::ProcessSummary> duringDialog;
    } cases[] = {
        {"ended", {ownRow(1, 0, "init"), ownRow(10, 1, "shell")}},
        {"pid taken by a newer process", {ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "other", 5000)}},
    };
    for (const auto &k : cases) {
        sent.clear();
        // The poll during the dialog changes the tree, so each case starts with a fresh
        // coordinator and the full tree.
        AppCoordinator &c = makeReady(ownTree());
        // A copy and not a reference, since the store's rows are replaced while the dialog is
        // open.
        const core::ProcessSummary confirmed = c.processStore().liveProcessesByIdentity().at(id(11));
        alerts->shown.clear();
        bool polled = false;
        alerts->onPresent = [&](const AlertRequest &) {
            // The hook also runs for the error alert that follows. std::exchange returns the old
            // value, so only the first alert, the confirmation, delivers the new poll.
            if (!std::exchange(polled, true)) deliver(k.duringDialog);
        };
        c.performProcessAction(Action::forceQuit, confirmed);
        executor->runPosted();
        EXPECT_TRUE(sent.empty()) << k.name;
        // The first alert is the confirmation, given consent because the script is empty; the
        // second says that the process was not found.
        ASSERT_EQ(alerts->shown.size(), 2u) << k.name;
        EXPECT_EQ(alerts->shown[1].informativeText, l10n("processControl.error.notFound")) << k.name;
        // The hook refers to this round's local variables, so it must be gone before they are.
        alerts->onPresent = nullptr;
    }
}

// Both rounds take the same path: consent, a local refusal, then a helper that does not answer.
// Only helper.installed differs, and it alone decides which text the notice carries.
TEST_F(CoordinatorProcessActionsTest, TheHelperNoticeSaysInstallOnlyWhenTheHelperIsMissing) {
    const struct {
        bool installed;
        const char *body;
    } cases[] = {{false, "processControl.helperRequired.installBody"},
                 {true, "processControl.helperRequired.reinstallBody"}};
    for (const auto &k : cases) {
        helper.installed = k.installed;
        helper.reachable = false;
        // A new coordinator for each round, so the connection made below counts only this round's
        // requests.
        AppCoordinator &c = makeReady(ownTree());
        int settingsRequests = 0;
        QObject::connect(&c, &AppCoordinator::settingsWindowRequested, [&] { ++settingsRequests; });
        // Our own process refuses the signal: the helper would be next, and it does not answer.
        localAnswer = core::ProcessControlOutcome::permissionDenied();
        alerts->shown.clear();
        alerts->answers = {0, 0};  // consent, then the settings button
        c.performProcessAction(Action::quit, c.processStore().liveProcessesByIdentity().at(id(11)));
        executor->runPosted();
        // The confirmation comes first and the helper notice second; a missing notice would leave
        // one alert, and shown[1] could not be read.
        ASSERT_EQ(alerts->shown.size(), 2u) << k.installed;
        EXPECT_EQ(alerts->shown[1].informativeText, l10n(k.body)) << k.installed;
        // The second scripted 0 presses the notice's first button, which must ask for the settings
        // window exactly once.
        EXPECT_EQ(settingsRequests, 1) << k.installed;
    }
}

// With no helper to carry out the signal, a confirmation would ask for a consent that leads
// nowhere. The notice therefore has to be the first and only alert.
TEST_F(CoordinatorProcessActionsTest, AnotherUsersProcessWithoutTheHelperAsksForItBeforeAnything) {
    helper.installed = false;
    helper.reachable = false;
    AppCoordinator &c = makeReady(ownTree());
    // Pid 20 has uid 0 while the program is uid 501, so it belongs to another user.
    deliver({ownRow(1, 0, "init"), row(20, 1, "daemon", 1000, 0)});
    int settingsRequests = 0;
    QObject::connect(&c, &AppCoordinator::settingsWindowRequested, [&] { ++settingsRequests; });
    // The counter is not reset between the cases, so their order matters: cancelling leaves it at
    // 0, then the settings button brings it to 1.
    const struct {
        int button;
        int settingsRequests;
    } cases[] = {{1, 0}, {0, 1}};  // cancel, then the settings button
    for (const auto &k : cases) {
        alerts->shown.clear();
        alerts->answers = {k.button};
        // Sent directly: the action policy offers no Quit for this row without the helper.
        c.processActions().sendControlSignal(Kind::terminate, c.processStore().liveProcessesByIdentity().at(id(20)));
        executor->runPosted();
        ASSERT_EQ(alerts->shown.size(), 1u) << k.button;  // the notice instead of the confirmation
        EXPECT_EQ(alerts->shown[0].informativeText, l10n("processControl.helperRequired.installBody"));
        EXPECT_EQ(settingsRequests, k.settingsRequests) << k.button;
        // `sent` is never cleared in this test, so it covers both buttons: neither may lead to a
        // local signal.
        EXPECT_TRUE(sent.empty());
    }
}

// Three situations in turn on one coordinator: a local success, a local failure, and a process
// that only the helper could signal. The lists are cleared between them so that each count starts
// at zero.
TEST_F(CoordinatorProcessActionsTest, FailuresAndSuccessReportAsTheyShould) {
    AppCoordinator &c = makeReady(ownTree());
    const auto editor = c.processStore().liveProcessesByIdentity().at(id(11));
    // A local success shows nothing beyond the confirmation.
    c.performProcessAction(Action::quit, editor);
    executor->runPosted();
    // The script is empty, so the confirmation is answered with 0, consent. One alert in all shows
    // that success adds none.
    EXPECT_EQ(alerts->shown.size(), 1u);

    localAnswer = core::ProcessControlOutcome::failed(5, QStringLiteral("I/O error"));
    alerts->shown.clear();
    c.performProcessAction(Action::quit, editor);
    executor->runPosted();
    ASSERT_EQ(alerts->shown.size(), 2u);
    // The outcome's own text is shown as it is, not replaced by a general message.
    EXPECT_EQ(alerts->shown[1].informativeText, QStringLiteral("I/O error"));

    // Another user's process with the helper reachable goes to the helper, which this helper cannot take.
    helper.installed = helper.reachable = true;
    // This poll replaces the tree: of the earlier rows only init is left, and pid 20 with uid 0
    // joins it.
    deliver({ownRow(1, 0, "init"), row(20, 1, "daemon", 1000, 0)});
    alerts->shown.clear();
    sent.clear();
    c.performProcessAction(Action::quit, c.processStore().liveProcessesByIdentity().at(id(20)));
    executor->runPosted();
    // `sent` is filled only by the local sender, so an empty list shows that the request did not
    // go that way after the helper failed.
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(alerts->shown.size(), 2u);
    // The warning must be the last paragraph of the confirmation, set off by an empty line.
    // Testing the end leaves the wording before it open.
    EXPECT_TRUE(alerts->shown[0].informativeText.endsWith(QStringLiteral("\n\n") +
                                                          l10n("processControl.confirm.helperWarning")));
    EXPECT_EQ(alerts->shown[1].informativeText, l10n("processControl.error.helperUnavailable"));
}

// The steps share one coordinator and one set of records, so their order matters: later checks
// rely on lists that were cleared, or left alone, by earlier ones.
TEST_F(CoordinatorProcessActionsTest, CopiesRevealWindowsAndSampling) {
    AppCoordinator &c = makeReady(ownTree());
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto editor = c.processStore().liveProcessesByIdentity().at(id(11));

    // A known text in the clipboard makes the next check meaningful: a disabled action must leave
    // it, not overwrite it with something empty.
    clipboard->setText(QStringLiteral("kept"));
    c.performProcessAction(Action::copySnapshotReference, editor);  // live tree: disabled
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    c.processActions().copySigningIdentity(editor);  // no package vouches for it: an empty text, still written
    EXPECT_EQ(clipboard->text(), QString());
    // Changes only the test's copy. That is enough, because the signing identity is looked up from
    // the summary that is passed in.
    editor.executablePath = QStringLiteral("/usr/bin/signed");
    c.performProcessAction(Action::copySigningIdentity, editor);
    EXPECT_EQ(clipboard->text(), signingIdentity);
    c.performProcessAction(Action::copyName, editor);
    EXPECT_EQ(clipboard->text(), QStringLiteral("editor"));

    // While a snapshot is browsed, the same action that was disabled on the live tree copies the
    // snapshot's name.
    c.snapshotLibrary().browseSnapshot({QUuid::createUuid(), QStringLiteral("Before the upgrade"), clock.now(), ownTree()});
    c.performProcessAction(Action::copySnapshotReference, editor);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Before the upgrade"));
    // Back to the live tree before the steps that act on running processes.
    c.snapshotLibrary().exitSnapshotBrowse();

    c.performProcessAction(Action::revealExecutable, editor);
    EXPECT_EQ(revealed, std::vector<core::ProcessIdentity>{id(11)});
    EXPECT_TRUE(alerts->shown.empty());
    // The reveal is now refused at once and its completion is never called, which leads to the
    // "missing" text. A reveal that was accepted but not shown has a different one.
    revealAnswer = false;
    c.revealExecutable(editor);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText, l10n("processControl.error.revealMissing"));

    c.performProcessAction(Action::goToWindow, editor);
    EXPECT_EQ(windows->activated, std::vector<int32_t>{11});

    // Drops the alert of the refused reveal, so that the count below is that of the sampling
    // alone.
    alerts->shown.clear();
    c.performProcessAction(Action::sample, editor);
    executor->runPosted();
    EXPECT_EQ(sampled, std::vector<core::ProcessIdentity>{id(11)});
    ASSERT_EQ(alerts->shown.size(), 1u);
    // On success the alert carries the path of the saved file. The empty script then presses
    // button 0, which is why the file is opened below.
    EXPECT_EQ(alerts->shown[0].informativeText, QStringLiteral("/tmp/s.txt"));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("/tmp/s.txt")});  // the first button opens it
    sampleOutcome = core::ProcessSampler::Outcome::failed(QStringLiteral("no stacks"));
    c.sampleProcess(editor);
    executor->runPosted();
    // The list was not cleared after the successful sample, so the failure is the last entry and
    // not the first.
    EXPECT_EQ(alerts->shown.back().informativeText, QStringLiteral("no stacks"));
}

// The menus, the context menu and the action itself ask the window activator the controller holds, not a
// setting of their own: with a window manager that answers, "Go to Window" is offered and raises the row's
// process; without one it is disabled with the reason, and choosing it anyway does nothing.
TEST_F(CoordinatorProcessActionsTest, GoToWindowFollowsTheWindowActivator) {
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available);
        // Must precede recordedServices(), which copies the pointer. A fresh activator also
        // empties the list of raised pids for this round.
        windows = std::make_shared<FakeWindowActivator>();
        windows->available = available;
        ProcessActionServices services = recordedServices();
        services.policyEnvironment = {};  // the program's own
        AppCoordinator &c = make(std::move(services));
        // make() delivers nothing, so the rows are delivered here, twice, as makeReady() does.
        deliver(ownTree());
        deliver(ownTree());
        const core::ProcessSummary editor = c.processStore().liveProcessesByIdentity().at(id(11));

        EXPECT_EQ(c.processActionContext(editor).windowActivationAvailable, available);
        // The comparison covers the reason as well as the state, so being disabled for some other
        // cause would fail.
        const core::ProcessActionItemState expected =
            available ? core::ProcessActionItemState::makeEnabled()
                      : core::ProcessActionItemState::disabled(core::inspectorText("processMenu.disabled.noWindowSystem"));
        EXPECT_EQ(c.processActions().availability(editor).goToWindow, expected);
        const auto sections = ProcessContextMenuBuilder::sections(editor, c.processActionContext(editor));
        // Starts as false, so a menu without the item counts as not offering it, the same as a
        // disabled item.
        bool offered = false;
        for (const auto &section : sections) {
            for (const auto &item : section.items) {
                if (item.action == Action::goToWindow) offered = item.state.enabled;
            }
        }
        EXPECT_EQ(offered, available);

        c.performProcessAction(Action::goToWindow, editor);
        EXPECT_EQ(windows->activated, available ? std::vector<int32_t>{11} : std::vector<int32_t>{});
    }
}

// Failures that arrive while the alert of the same failure is still open count into it: forty samples of
// processes that ended leave one alert saying forty; another kind of failure gets an alert of its own, and
// once an alert is closed the next failure opens a new one.
TEST_F(CoordinatorProcessActionsTest, RepeatedFailuresShareOneOpenAlertWithACount) {
    // init and forty workers with pids 100 to 139: one to open the first alert and 39 to be
    // counted into it.
    std::vector<core::ProcessSummary> rows{ownRow(1, 0, "init")};
    for (int32_t pid = 100; pid < 140; ++pid) rows.push_back(ownRow(pid, 1, "worker"));
    AppCoordinator &c = makeReady(rows);
    const QString ended = core::ProcessControlOutcome::processNotFound().localizedErrorMessage();
    sampleOutcome = core::ProcessSampler::Outcome::failed(ended);
    // Looks the row up in the live store on each call, which works inside the alert hook as well,
    // since these rows never leave the tree.
    const auto summary = [&](int32_t pid) { return c.processStore().liveProcessesByIdentity().at(id(pid)); };

    const QString refused = QStringLiteral("Not permitted to trace process %1");
    // present() records an alert before it calls this hook, so size 1 means that the first alert
    // is open and size 2 that the refusal's alert is open on top of it. The two branches thus run
    // nested, one inside the other.
    alerts->onPresent = [&](const AlertRequest &) {
        if (alerts->shown.size() == 1) {
            // The other 39 samples end while the first alert stands open; one more is refused.
            for (int32_t pid = 101; pid < 140; ++pid) c.sampleProcess(summary(pid));
            // The sampling task runs inline and takes its outcome at the call, so this change
            // affects only the samples started from here on, not the 39 above.
            sampleOutcome = core::ProcessSampler::Outcome::failed(refused.arg(100));
            c.sampleProcess(summary(100));
            // Runs while the outer runPosted() is still inside the first alert. That is how the
            // results arrive before this alert closes.
            executor->runPosted();
        } else if (alerts->shown.size() == 2) {
            // The same refusal for another process, while the refusal's alert stands open.
            sampleOutcome = core::ProcessSampler::Outcome::failed(refused.arg(101));
            // The text now names pid 101 instead of 100, yet it must be counted into the open
            // alert and not start a third one.
            c.sampleProcess(summary(101));
            executor->runPosted();
        }
    };
    c.sampleProcess(summary(100));
    executor->runPosted();

    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].informativeText, ended);
    EXPECT_EQ(alerts->shown[1].informativeText, refused.arg(100));
    const QLocale locale;
    // The expected text of a revised alert: the first message, an empty line, then the count
    // written in the locale's own digits.
    const auto counted = [&](const QString &message, int count) {
        return message + QStringLiteral("\n\n") +
               core::CoreL10n::formatted(QStringLiteral("processControl.error.repeated"), locale, {locale.toString(count)});
    };
    // The 39 further ended processes give entries 0 to 38, and the repeated refusal gives entry
    // 39.
    ASSERT_EQ(alerts->revisions.size(), 40u);
    EXPECT_EQ(alerts->revisions[38].first, l10n("processControl.error.title"));
    // The alert itself stands for one failure, so the first revision says 2 and the 39th, at index
    // 38, says 40.
    EXPECT_EQ(alerts->revisions[38].second, counted(ended, 40));
    // The open alert keeps the text of its first refusal, for pid 100, although the one that
    // raised the count to 2 named pid 101.
    EXPECT_EQ(alerts->revisions[39].second, counted(refused.arg(100), 2));

    alerts->onPresent = {};
    sampleOutcome = core::ProcessSampler::Outcome::failed(ended);
    c.sampleProcess(summary(100));
    executor->runPosted();
    // Both earlier alerts have closed, so the same message opens a third alert, and it starts
    // again without a count.
    ASSERT_EQ(alerts->shown.size(), 3u);
    EXPECT_EQ(alerts->shown[2].informativeText, ended);
}

TEST_F(CoordinatorProcessActionsTest, ARevealOrSampleThatNoApplicationShowedIsAFailure) {
    AppCoordinator &c = makeReady(ownTree());
    const core::ProcessSummary editor = c.processStore().liveProcessesByIdentity().at(id(11));
    const QString failed = l10n("processControl.error.title");

    // revealAnswer stays true, so the request is accepted and the failure arrives only through the
    // completion's false.
    revealShown = false;  // neither the file manager nor the folder's opener acted
    c.revealExecutable(editor);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, failed);
    EXPECT_EQ(alerts->shown[0].informativeText, l10n("processControl.error.revealNotShown"));

    alerts->shown.clear();
    openAnswer = false;  // no application took the saved sample
    c.sampleProcess(editor);
    executor->runPosted();
    // The sample itself succeeded, so the first alert still gives its path. Button 0 then tries to
    // open the file, and the refusal raises the second alert.
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].informativeText, QStringLiteral("/tmp/s.txt"));
    EXPECT_EQ(alerts->shown[1].messageText, failed);
    EXPECT_EQ(alerts->shown[1].informativeText, l10n("processControl.error.openFailed"));
}

// The entries for the selected process look it up in the current tree on use, so a selection whose
// process has ended must behave like no selection.
TEST_F(CoordinatorProcessActionsTest, SelectionEntriesActOnlyOnAStillPresentSelection) {
    AppCoordinator &c = makeReady(ownTree());
    c.selectProcess(id(11));
    EXPECT_EQ(c.processActions().selectedSummary()->identity, id(11));
    c.processActions().quitSelectedProcess();
    executor->runPosted();
    // No answer was scripted, so the confirmation got consent and the signal went to the selected
    // identity.
    EXPECT_EQ(sent, (std::vector<Sent>{{Kind::terminate, id(11)}}));

    deliver({ownRow(1, 0, "init"), ownRow(10, 1, "shell")});  // the editor ends
    EXPECT_FALSE(c.processActions().selectedSummary().has_value());
    // Equal to the state for no selection at all, so the entries show nothing left over from the
    // process that ended.
    EXPECT_EQ(c.processActions().availabilityForSelectedProcess(), core::ProcessTreeActionPolicy::noSelection());
    sent.clear();
    c.processActions().quitSelectedProcess();
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace quillmoor::appkit::testing
