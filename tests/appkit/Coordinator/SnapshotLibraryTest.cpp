// The snapshot library on its own: a process store, a preferences record in memory and recording services.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Coordinator/PreferencesEditing.h"
#include "Coordinator/SnapshotLibrary.h"
#include "Localization/LocalizedText.h"
#include "CoordinatorTestSupport.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit {
namespace {

using namespace testing;

// The record as the coordinator keeps it: every commit is published, then counted as saved.
class MemoryPreferences final : public PreferencesEditing {
public:
    // Hands out the record itself, not a copy, so what a caller reads through this reference
    // changes with the next commit.
    const core::AppPreferences &preferences() const override { return record; }
    // Replaces the whole record at once and counts the call. The count lets a test tell "nothing
    // was committed" from "the same record was committed again".
    void commitPreferences(const core::AppPreferences &preferences) override {
        record = preferences;
        ++commits;
    }
    core::AppPreferences record = core::AppPreferences::defaults();
    int commits = 0;
};

class SnapshotLibraryTest : public ::testing::Test {
protected:
    // Builds the library on first use and returns that same one for the rest of the test. The last
    // service is a lambda that reads whyNoRows when it is called, so a test may set the text
    // before or after the library exists.
    SnapshotLibrary &library() {
        if (!library_) {
            library_ = std::make_unique<SnapshotLibrary>(
                store, preferences,
                SnapshotLibrary::Services{&clock, alerts, exportPanel, recent, executor, [this] { return whyNoRows; }});
        }
        return *library_;
    }
    // Puts a snapshot straight into the store, with no polling loop involved. This is what gives
    // the library live rows to capture or export; a test that leaves it out works on an empty
    // tree.
    void poll(uint64_t version, std::vector<core::ProcessSummary> rows = smallTree()) {
        store.applySnapshot(*snapshot(version, std::move(rows)).snapshot);
    }

    core::ProcessStore store;
    MemoryPreferences preferences;
    FixedClock clock;
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<RecordingExportPanel> exportPanel = std::make_shared<RecordingExportPanel>();
    std::shared_ptr<MemoryRecentDocuments> recent = std::make_shared<MemoryRecentDocuments>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    QString whyNoRows;
    // Declared last and so destroyed first, while the store, preferences and clock it was given
    // still exist.
    std::unique_ptr<SnapshotLibrary> library_;
};

TEST_F(SnapshotLibraryTest, SavesTheSearchTextOnceAsAFilterAndAppliesSavedOnes) {
    struct Case {
        const char *query;
        std::size_t filtersAfter;
    } cases[] = {
        {"   ", 0},            // blank text is no filter
        {" fire ", 1},         // saved trimmed
        {"fire", 1},           // the same query is not saved twice
        {"shell", 2},
    };
    // The cases share one library and one record, so the expected counts add up: 0 after the blank
    // text, 1 after " fire ", still 1 after "fire", then 2 after "shell".
    for (const Case &c : cases) {
        store.setSearchQuery(QString::fromLatin1(c.query));
        library().saveCurrentFilter();
        EXPECT_EQ(preferences.record.savedFilters.size(), c.filtersAfter) << c.query;
    }
    // New filters go to the end: "fire" is at the front and "shell" at the back, which the steps
    // below rely on.
    EXPECT_EQ(preferences.record.savedFilters.front().query, QStringLiteral("fire"));

    // The loop left "shell" in the search field. Clearing it first means the text found afterwards
    // can only have come from applyFilter().
    store.setSearchQuery(QString());
    library().applyFilter(preferences.record.savedFilters.back());
    EXPECT_EQ(store.searchQuery(), QStringLiteral("shell"));
    library().deleteFilter(preferences.record.savedFilters.front());
    ASSERT_EQ(preferences.record.savedFilters.size(), 1u);
    EXPECT_EQ(preferences.record.savedFilters.front().query, QStringLiteral("shell"));
}

TEST_F(SnapshotLibraryTest, SavedSnapshotsComeNewestFirstAndDeletingTheBrowsedOneReturnsToLive) {
    library().saveCurrentSnapshot();
    EXPECT_EQ(preferences.commits, 0) << "nothing live to capture";

    poll(1);
    library().saveCurrentSnapshot();
    poll(2, {row(1, 0, "init"), row(20, 1, "daemon")});
    // One minute passes between the two captures, so a capture time equal to clock.now() marks the
    // later one.
    clock.advanceMs(60'000);
    library().saveCurrentSnapshot();
    // A copy, because each deletion below changes the record: saved[1] must still be usable after
    // saved[0] has been removed from it.
    const std::vector<core::SavedTreeSnapshot> saved = preferences.record.savedTreeSnapshots;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].processes.size(), 2u);
    EXPECT_EQ(saved[1].processes.size(), smallTree().size());
    EXPECT_EQ(saved[0].capturedAt, clock.now());

    QSignalSpy browsing(&library(), &SnapshotLibrary::browsingChanged);
    library().browseSnapshot(saved[1]);
    EXPECT_TRUE(store.isBrowsingSavedSnapshot());
    // Deleting another snapshot leaves the browsed one on screen; deleting the browsed one ends browsing.
    library().deleteSnapshot(saved[0]);
    EXPECT_TRUE(store.isBrowsingSavedSnapshot());
    library().deleteSnapshot(saved[1]);
    EXPECT_FALSE(store.isBrowsingSavedSnapshot());
    EXPECT_TRUE(preferences.record.savedTreeSnapshots.empty());
    // One signal for entering the saved snapshot and one for leaving it; deleting the other
    // snapshot in between adds none.
    EXPECT_EQ(browsing.size(), 2);
}

TEST_F(SnapshotLibraryTest, ExportWithoutRowsSaysWhyAndFreezingForExportKeepsTheFreeze) {
    // Before any rows: no panel and no freeze, and the user is told why rather than left with nothing.
    whyNoRows = QStringLiteral("polling is stopped");
    library().exportCurrentTreeSnapshot();
    // Without rows this must stop before the freeze as well as before the panel, and it raises its
    // own alert: two requests, two alerts.
    library().freezeAndExportSnapshot();
    EXPECT_TRUE(exportPanel->offered.empty());
    EXPECT_FALSE(store.isFrozen());
    ASSERT_EQ(alerts->shown.size(), 2u);
    for (const AlertRequest &alert : alerts->shown) {
        EXPECT_EQ(alert.messageText, core::text("snapshot.export.empty.title"));
        EXPECT_EQ(alert.informativeText, QStringLiteral("polling is stopped"));
    }
    // Emptied so that the last check of the test sees only alerts raised once there were rows.
    alerts->shown.clear();

    poll(1);
    library().freezeAndExportSnapshot();  // the panel cancels
    ASSERT_EQ(exportPanel->offered.size(), 1u);
    // The live tree is offered without a suggested name, whereas a saved snapshot, further down,
    // is offered under its own.
    EXPECT_FALSE(exportPanel->offered[0].suggestedName);
    EXPECT_TRUE(store.isFrozen());

    library().saveCurrentSnapshot();
    library().exportSavedSnapshot(preferences.record.savedTreeSnapshots.front());
    ASSERT_EQ(exportPanel->offered.size(), 2u);
    EXPECT_EQ(exportPanel->offered[1].suggestedName, preferences.record.savedTreeSnapshots.front().name);
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(SnapshotLibraryTest, ExportsAskedWhileTheNothingToExportAlertShowsStackNoSecondOne) {
    whyNoRows = QStringLiteral("polling is stopped");
    // While the alert waits for the user, a launcher's export and a freeze from the bus come in.
    alerts->whileShown = [this] {
        // These two calls enter the library again while the alert of the export below is still
        // open.
        library().exportCurrentTreeSnapshot();
        library().freezeAndExportSnapshot();
    };
    library().exportCurrentTreeSnapshot();
    EXPECT_EQ(alerts->shown.size(), 1u);
    // Once it has been answered, the next request is told again.
    library().freezeAndExportSnapshot();
    // One alert for the first export and one for the request made after it was answered; the
    // nested requests added none.
    EXPECT_EQ(alerts->shown.size(), 2u);
    EXPECT_TRUE(exportPanel->offered.empty());
}

TEST_F(SnapshotLibraryTest, WindowRequestsQueueUntilTakenAndTakingAnEmptyQueueIsSilent) {
    poll(1);
    library().saveCurrentSnapshot();
    const core::SavedTreeSnapshot saved = preferences.record.savedTreeSnapshots.front();
    QSignalSpy changes(&library(), &SnapshotLibrary::pendingSnapshotWindowRequestsChanged);
    library().openSavedSnapshotWindow(saved);
    // The same snapshot asked for twice stays two requests, told apart by their ids, so each can
    // get its own window.
    library().openSavedSnapshotWindow(saved);
    ASSERT_EQ(library().pendingSnapshotWindowRequests().size(), 2u);
    EXPECT_NE(library().pendingSnapshotWindowRequests()[0].id, library().pendingSnapshotWindowRequests()[1].id);

    const std::vector<SnapshotWindowRequest> taken = library().consumePendingSnapshotWindowRequests();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].snapshot.id, saved.id);
    EXPECT_FALSE(taken[0].documentPath);
    EXPECT_TRUE(library().pendingSnapshotWindowRequests().empty());
    // Two openings and the one take that emptied the queue make three signals.
    EXPECT_EQ(changes.size(), 3);
    EXPECT_TRUE(library().consumePendingSnapshotWindowRequests().empty());
    EXPECT_EQ(changes.size(), 3) << "a drain on this signal must not call itself forever";
}

}  // namespace
}  // namespace quillmoor::appkit
