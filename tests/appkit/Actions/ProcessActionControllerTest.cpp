// The process action controller on its own: a process store, a tree session that records focus requests,
// and the recorded seams of the action tests (signals, alerts, window activation, clipboard).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "../Actions/ActionTestSupport.h"
#include "Actions/ProcessActionController.h"
#include "Outline/ProcessTreeSession.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {
namespace {

using namespace testing;
using core::ProcessControlSignalKind;

// What the controller asks of a window's tree: the context of a row's actions and keyboard focus.
class RecordingTreeSession final : public ProcessTreeSession {
public:
    explicit RecordingTreeSession(core::ProcessStore &store) : store_(store) {}
    // The token is the running count of focus requests, so it changes with each request.
    int treeFocusToken() const override { return focusRequests; }
    bool zebraStriping() const override { return false; }
    bool activityGutter() const override { return false; }
    bool showSubprocessCount() const override { return false; }
    QStringList processColumnOrder() const override { return {}; }
    QStringList hiddenProcessColumns() const override { return {}; }
    bool networkThroughputEnabled() const override { return false; }
    void requestTreeFocus() override { ++focusRequests; }
    void selectProcess(std::optional<core::ProcessIdentity> identity) override { store_.select(identity); }
    void exitSubtreeFocus() override {}
    // Pin, browsing state and child count are read from the store at each call, so they follow the
    // polls. Window activation is reported as available throughout, so when a test sees no window
    // activated the reason lies elsewhere.
    core::ProcessActionContext processActionContext(const core::ProcessSummary &summary) const override {
        return {.isPinned = store_.pinnedIdentities().contains(summary.identity),
                .isBrowsingSnapshot = store_.isBrowsingSavedSnapshot(),
                .childCount = static_cast<int>(store_.childIdentities(summary.identity).size()),
                .windowActivationAvailable = true};
    }
    void performProcessAction(core::ProcessContextAction, const core::ProcessSummary &) override {}
    void setProcessColumnOrder(const QStringList &) override {}
    void toggleProcessColumnVisibility(const QString &) override {}
    void resetProcessColumns() override {}
    int focusRequests = 0;

private:
    core::ProcessStore &store_;
};

// Joins a real process store to the recorded seams. A test polls rows in, builds a controller
// through controller(), calls it, and then reads the store, the session and the recorders.
class ProcessActionControllerTest : public ActionFixture {
protected:
    // Each call replaces the controller held in built, so a reference returned by an earlier call
    // must not be used afterwards. The clipboard seam is set here, to collect the copied texts in
    // order.
    ProcessActionController &controller(ProcessActionPolicy policy = ProcessActionPolicy::live()) {
        ProcessActionServices services = recordedServices();
        services.copyText = [this](const QString &text) { copied.push_back(text); };
        built = std::make_unique<ProcessActionController>(store, session, &helper, std::move(policy),
                                                          std::move(services), alerts, executor);
        return *built;
    }
    // The version rises with each poll, so a later snapshot carries a higher one than those before
    // it.
    void poll(std::vector<core::ProcessSummary> rows) { store.applySnapshot(*snapshot(++version, std::move(rows)).snapshot); }
    // Looks the pid up under the default start time, so at() throws for a row polled with another
    // one, such as 2000. The reference points into the store's own map: a test that needs the row
    // beyond the next poll takes a copy.
    const core::ProcessSummary &live(int32_t pid) const { return store.liveProcessesByIdentity().at(id(pid)); }

    // The order of these members matters: the session takes a reference to the store, and the
    // controller, declared after both, is destroyed before them.
    core::ProcessStore store;
    RecordingTreeSession session{store};
    std::unique_ptr<ProcessActionController> built;
    std::vector<QString> copied;
};

TEST_F(ProcessActionControllerTest, AReadOnlyWindowNeverActsOnLiveProcessesPinsOrFocus) {
    struct Case {
        ProcessActionPolicy policy;
        bool acts;
    } cases[] = {{ProcessActionPolicy::live(), true}, {ProcessActionPolicy::readOnlySnapshot(std::nullopt), false}};
    for (const Case &c : cases) {
        // Both cases share the store and the recorders, so what the live case pinned, focused,
        // sent and activated is wiped before the read-only case runs.
        store.setPinnedIdentities({});
        store.clearSubtreeFocus();
        sent.clear();
        windows->activated.clear();
        poll({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
        ProcessActionController &actions = controller(c.policy);
        // The spies watch this round's controller and go at the end of the loop body, before the
        // next round replaces it.
        QSignalSpy pins(&actions, &ProcessActionController::pinsChanged);
        QSignalSpy moved(&actions, &ProcessActionController::selectionMoved);

        actions.togglePin(id(11));
        actions.focusSubtree(live(10));
        actions.tryShowApp(live(11));
        // Answer 0 agrees to the confirmation. It is queued in both cases, so the read-only window
        // is not held back by a missing consent.
        alerts->answers = {0};
        actions.sendControlSignal(ProcessControlSignalKind::terminate, live(11));
        executor->runPosted();

        EXPECT_EQ(store.pinnedIdentities().contains(id(11)), c.acts) << c.acts;
        EXPECT_EQ(pins.size(), c.acts ? 1 : 0);
        EXPECT_EQ(store.focusedIdentity().has_value(), c.acts);
        EXPECT_EQ(moved.size(), c.acts ? 1 : 0);
        EXPECT_EQ(windows->activated.size(), c.acts ? 1u : 0u);
        const std::vector<Sent> expected = {{ProcessControlSignalKind::terminate, id(11)}};
        EXPECT_EQ(sent == expected, c.acts);
    }
}

TEST_F(ProcessActionControllerTest, AReusedPidIsSomeoneElse) {
    poll({ownRow(1, 0, "init"), ownRow(10, 1, "shell")});
    ProcessActionController &actions = controller();
    // A copy, not a reference, because the next poll replaces the row. It plays a caller that
    // still holds the row of the ended process.
    const core::ProcessSummary shell = live(10);
    poll({ownRow(1, 0, "init"), ownRow(10, 1, "other", 2000)});  // the pid now belongs to a newer process

    actions.focusSubtree(shell);
    actions.tryShowApp(shell);
    EXPECT_FALSE(store.focusedIdentity());
    EXPECT_TRUE(windows->activated.empty());

    store.select(id(10));
    // Pid 10 is still in the rows, but with start time 2000, so the old identity matches none of
    // them. Selecting by the full identity finds the new process.
    EXPECT_FALSE(actions.selectedSummary()) << "the selected identity is gone from the rows";
    store.select(id(10, 2000));
    ASSERT_TRUE(actions.selectedSummary());
    EXPECT_EQ(actions.selectedSummary()->name, QStringLiteral("other"));
    EXPECT_EQ(actions.availabilityForSelectedProcess(), actions.availability(*actions.selectedSummary()));
}

// The confirmation stands open while polls land. The row the caller named may live in a poll's map that those
// polls let go (the outline's keys pass the store's own row): the process confirmed is still the one signalled.
TEST_F(ProcessActionControllerTest, PollsDuringTheConfirmationLeaveTheConfirmedProcessTheTarget) {
    poll({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
    ProcessActionController &actions = controller();
    alerts->answers = {0};
    // Runs while the alert is being presented. The first poll adds pid 12 among the old rows; the
    // second drops pid 10 and adds 13. Pid 11 stays alive through both, so the signal still has a
    // valid target.
    alerts->onPresent = [this](const AlertRequest &) {
        poll({ownRow(1, 0, "init"), ownRow(12, 1, "make"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
        poll({ownRow(1, 0, "init"), ownRow(13, 12, "cc"), ownRow(12, 1, "make"), ownRow(11, 10, "editor")});
    };
    actions.sendControlSignal(ProcessControlSignalKind::terminate, live(11));
    executor->runPosted();
    const std::vector<Sent> expected = {{ProcessControlSignalKind::terminate, id(11)}};
    EXPECT_TRUE(sent == expected);
}

TEST_F(ProcessActionControllerTest, CopiesAndTreeKeysGoWhereTheRowAndWindowSay) {
    poll({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
    // The local name hides the fixture's live(), hence this->live() for the rows.
    ProcessActionController &live = controller();
    live.copyPID(this->live(11));
    live.copyName(this->live(11));
    live.copySnapshotReference(this->live(11));  // nothing browsed, no document: nothing copied
    live.expandSubtree(this->live(10));
    EXPECT_EQ(copied, (std::vector<QString>{QStringLiteral("11"), QStringLiteral("editor")}));
    EXPECT_TRUE(store.expandedIdentities().contains(id(10)));
    // One request in all: the expansion sends the keyboard to the tree, while the copies leave it
    // where it is.
    EXPECT_EQ(session.focusRequests, 1);

    copied.clear();
    // Building this controller destroys the one behind live, which is not used again. With a
    // document open, its path is what gets copied, although row 11 is passed.
    ProcessActionController &document = controller(ProcessActionPolicy::readOnlySnapshot(QStringLiteral("/tmp/a.qlmsnap")));
    document.copySnapshotReference(this->live(11));
    EXPECT_EQ(copied, std::vector<QString>{QStringLiteral("/tmp/a.qlmsnap")});
}

}  // namespace
}  // namespace quillmoor::appkit
