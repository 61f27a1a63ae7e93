/*
 * Checks how process rows become an exportable snapshot document, either from a saved snapshot or
 * from a process store. A saved snapshot keeps its own capture time and gets its roots from its
 * rows, while a store export is stamped by the clock passed in and takes its rows and roots from
 * what the store currently presents. The store tests first bring the store into a state by
 * applying polls in order, then freeze it or let it browse a saved snapshot, and export last.
 * Privacy options blank fields in the written rows without dropping any row.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>

#include "../support/FixedWallClock.h"
#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Documents/SnapshotExportService.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Covers the parent cases: 1 has parent 0, which is no row, 50 hangs under 1, 7 names the absent
// parent 999, and 3 is its own parent. The roots are therefore 1 and 7; row 3 is not one, since
// its parent pid is among the rows. Every row gets both paths and an icon, so a test can see when
// they are removed.
SavedTreeSnapshot savedSnapshot() {
    std::vector<ProcessSummary> rows = {row(1, 0, "init"), row(50, 1, "child"), row(7, 999, "orphan"), row(3, 3, "self")};
    for (auto &r : rows) {
        r.executablePath = QStringLiteral("/usr/bin/") + r.name;
        r.appBundlePath = QStringLiteral("/usr/share/applications/x.desktop");
        r.iconURI = QStringLiteral("file:///icon.png");
    }
    return {QUuid::createUuid(), QStringLiteral("Saved"), QDateTime::fromMSecsSinceEpoch(1'600'000'000'500, QTimeZone::utc()), rows};
}

std::vector<int32_t> pids(const std::vector<ProcessIdentity> &identities) {
    std::vector<int32_t> out;
    for (const auto &i : identities) out.push_back(i.pid);
    return out;
}

TEST(SnapshotExportServiceTest, RootsAreRowsWithoutAParentAmongTheRows) {
    EXPECT_EQ(pids(SnapshotExportService::rootIdentities(savedSnapshot().processes)), (std::vector<int32_t>{1, 7}));
    // Equal pids keep the order of the rows.
    const std::vector<ProcessSummary> reused = {row(9, 0, "b", 0, 0, 2000), row(9, 0, "a", 0, 0, 1000), row(4, 8, "c")};
    // Roots are ordered by pid, so 4 comes first although its row is last. The two rows with pid 9
    // are separate identities, and 2000 stays ahead of 1000 because the sort must be stable.
    EXPECT_EQ(SnapshotExportService::rootIdentities(reused), (std::vector<ProcessIdentity>{id(4), id(9, 2000), id(9, 1000)}));
    EXPECT_TRUE(SnapshotExportService::rootIdentities({}).empty());
}

TEST(SnapshotExportServiceTest, PrivacyOptionsShapeTheRows) {
    // The first flag decides about paths and icon. The uid survives in the two cases where the
    // second flag is set and the third is clear; the last case shows that a clear second flag is
    // enough to lose it, even with the third clear too.
    const struct {
        QlmSnapshotPrivacy privacy;
        bool pathsKept;
        bool uidKept;
    } cases[] = {{{true, true, false}, true, true},
                 {{false, true, false}, false, true},
                 {{true, false, true}, true, false},
                 {{false, false, false}, false, false}};
    const SavedTreeSnapshot snapshot = savedSnapshot();
    for (const auto &c : cases) {
        const QlmSnapshotDocument document = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.0.0"), {c.privacy});
        EXPECT_EQ(document.privacy, c.privacy);
        // Stops the test before the loop indexes both lists. Pairing by index also demands that
        // the export keeps the order of the rows.
        ASSERT_EQ(document.capture.processes.size(), snapshot.processes.size());
        for (std::size_t i = 0; i < snapshot.processes.size(); ++i) {
            const ProcessSummary &written = document.capture.processes[i];
            const ProcessSummary &original = snapshot.processes[i];
            EXPECT_EQ(written.name, original.name);
            EXPECT_EQ(written.identity, original.identity);
            EXPECT_EQ(written.executablePath.isEmpty(), !c.pathsKept);
            EXPECT_EQ(written.appBundlePath.isEmpty(), !c.pathsKept);
            // The paths are strings and become empty, whereas the optional icon loses its value
            // altogether.
            EXPECT_EQ(written.iconURI.has_value(), c.pathsKept);
            EXPECT_EQ(written.uid, c.uidKept ? original.uid : SnapshotExportService::kAnonymousUid);
        }
        // Comparing whole rows also covers the fields that the loop above does not look at.
        if (c.pathsKept && c.uidKept) {
            EXPECT_EQ(document.capture.processes, snapshot.processes);
        }
    }
}

TEST(SnapshotExportServiceTest, SavedSnapshotDocumentsKeepTheCaptureTime) {
    const SavedTreeSnapshot snapshot = savedSnapshot();
    SnapshotExportOptions options;
    // No option is set here, so the name comes from the snapshot, the roots are worked out from
    // the rows, and focus and row states stay empty.
    QlmSnapshotDocument plain = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.0.0"), options);
    EXPECT_EQ(plain.schemaVersion, 1);
    EXPECT_EQ(plain.capturedAt, snapshot.capturedAt);
    EXPECT_EQ(plain.appVersion, QStringLiteral("2.0.0"));
    EXPECT_EQ(plain.capture.name, QStringLiteral("Saved"));
    EXPECT_EQ(plain.capture.processCount, 4);
    EXPECT_EQ(pids(plain.capture.rootIdentities), (std::vector<int32_t>{1, 7}));
    EXPECT_TRUE(plain.capture.rowStates.empty());
    EXPECT_FALSE(plain.capture.focusIdentity.has_value());
    EXPECT_EQ(plain.hostSummary, SnapshotExportService::hostSummary());

    options.name = QString();
    // A list that is set but empty counts as a choice: the export must keep it and not fall back
    // to the roots 1 and 7.
    options.rootIdentities = std::vector<ProcessIdentity>{};
    options.focusIdentity = id(50);
    // Given as 7 then 3 but expected as 3 then 7, so the export orders the states by identity and
    // does not depend on the caller's order.
    options.rowStates = {{id(7), RowPresentationState::staleDead}, {id(3), RowPresentationState::live}};
    const QlmSnapshotDocument chosen = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.1.0"), options);
    EXPECT_EQ(chosen.capture.name, QString());
    EXPECT_TRUE(chosen.capture.rootIdentities.empty());
    EXPECT_EQ(chosen.capture.focusIdentity, id(50));
    EXPECT_EQ(chosen.capture.rowStates, (std::vector<QlmSnapshotRowState>{{id(3), QStringLiteral("live")},
                                                                         {id(7), QStringLiteral("staleDead")}}));
    // Exporting again differs only where the caller's version differs.
    QlmSnapshotDocument again = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.0.0"), {});
    // Equality of whole documents rules out anything that varies between calls, such as a new
    // identifier or the current time.
    EXPECT_EQ(again, plain);
}

ProcessSummary withPaths(ProcessSummary r) {
    r.executablePath = QStringLiteral("/usr/bin/") + r.name;
    r.appBundlePath = QStringLiteral("/usr/share/applications/") + r.name + QStringLiteral(".desktop");
    r.iconURI = QStringLiteral("file:///icons/") + r.name + QStringLiteral(".png");
    return r;
}

// Sorting lets the tests compare which rows were exported without depending on the order the store
// hands them out in.
std::vector<int32_t> sortedPids(const std::vector<ProcessSummary> &rows) {
    std::vector<int32_t> out;
    for (const auto &r : rows) out.push_back(r.identity.pid);
    std::sort(out.begin(), out.end());
    return out;
}

// A store after two polls: init with a shell and a daemon, then a spawned child of the shell.
void feedTwoPolls(ProcessStore &store) {
    const std::vector<ProcessSummary> first = {withPaths(row(1, 0, "init")), withPaths(row(10, 1, "bash")),
                                               withPaths(row(20, 1, "sshd"))};
    store.applySnapshot(poll(1, first));
    // A poll carries the complete list of rows, so the second one repeats the first three and adds
    // the new row together with its spawned event.
    std::vector<ProcessSummary> second = first;
    second.push_back(withPaths(row(30, 10, "vim")));
    store.applySnapshot(poll(2, second, {spawned(30, 10)}));
}

TEST(SnapshotExportServiceTest, LiveStoreExportsItsPolledRowsWithTheDisplayRoots) {
    const quillmoor::testing::FixedWallClock clock(1'700'000'123'000);
    ProcessStore store;
    feedTwoPolls(store);
    // Switched off before the selection, so this remains the unfrozen case; the frozen one has a
    // test of its own.
    store.setFreezeOnSelection(false);
    store.select(id(30));

    const auto document =
        SnapshotExportService::exportDocument(store, QStringLiteral("3.0.0"), {{false, false, true}}, clock);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->capturedAt, clock.now());
    EXPECT_EQ(document->appVersion, QStringLiteral("3.0.0"));
    EXPECT_EQ(document->privacy, (QlmSnapshotPrivacy{false, false, true}));
    EXPECT_EQ(document->capture.name, SavedTreeSnapshot::defaultName(clock.now()));
    // The options name no focus, so the store's selection is used.
    EXPECT_EQ(document->capture.focusIdentity, id(30));
    EXPECT_EQ(document->capture.processCount, 4);
    EXPECT_EQ(sortedPids(document->capture.processes), (std::vector<int32_t>{1, 10, 20, 30}));
    for (const ProcessSummary &written : document->capture.processes) {
        // Looked up by identity because the order may differ; at() throws, and so fails the test,
        // if an exported row is not among the live ones.
        const ProcessSummary &live = store.liveProcessesByIdentity().at(written.identity);
        EXPECT_EQ(written.name, live.name);
        EXPECT_EQ(written.ppid, live.ppid);
        EXPECT_TRUE(written.executablePath.isEmpty());
        EXPECT_TRUE(written.appBundlePath.isEmpty());
        EXPECT_FALSE(written.iconURI.has_value());
        EXPECT_EQ(written.uid, SnapshotExportService::kAnonymousUid);
    }
    // The roots are the tree's top rows, and the export leaves the built display snapshot as the current one.
    EXPECT_EQ(document->capture.rootIdentities, (std::vector<ProcessIdentity>{id(1)}));
    ASSERT_TRUE(store.currentDisplayTreeSnapshot().has_value());
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->roots, document->capture.rootIdentities);

    // With the default privacy the rows are the capture rows unchanged; given roots and focus win.
    SnapshotExportOptions options;
    // Both are children of 1 and the focus differs from the selected 30, so these values can only
    // come from the options and not from the store.
    options.rootIdentities = std::vector<ProcessIdentity>{id(10), id(20)};
    options.focusIdentity = id(20);
    const auto plain = SnapshotExportService::exportDocument(store, QStringLiteral("3.0.0"), options, clock);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(mapOf(plain->capture.processes), mapOf(store.processSummariesForCapture()));
    EXPECT_EQ(plain->capture.rootIdentities, *options.rootIdentities);
    EXPECT_EQ(plain->capture.focusIdentity, id(20));
}

TEST(SnapshotExportServiceTest, FrozenStoreExportsItsPendingAndEndedRows) {
    const quillmoor::testing::FixedWallClock clock;
    ProcessStore store;
    feedTwoPolls(store);
    // Must come before the third poll, which then brings a new process and ends another while the
    // display is frozen.
    store.setFrozen(true);
    store.applySnapshot(poll(3, {row(1, 0, "init"), row(10, 1, "bash"), row(30, 10, "vim"), row(40, 1, "cron")},
                             {spawned(40, 1), terminated(20)}));
    const auto document = SnapshotExportService::exportDocument(store, QStringLiteral("3.0.0"), {}, clock);
    ASSERT_TRUE(document.has_value());
    // The ended daemon is still on screen and the new process is already in the live rows.
    EXPECT_EQ(sortedPids(document->capture.processes), sortedPids(store.processSummariesForCapture()));
    // The count is checked against the live map, while the rows above are checked against the
    // capture list.
    EXPECT_EQ(document->capture.processCount, static_cast<int64_t>(store.liveProcessesByIdentity().size()));
    EXPECT_EQ(document->capture.rootIdentities, (std::vector<ProcessIdentity>{id(1)}));
}

TEST(SnapshotExportServiceTest, BrowsingStoreExportsTheBrowsedRowsAtTheExportTime) {
    const quillmoor::testing::FixedWallClock clock(1'700'000'999'000);
    ProcessStore store;
    feedTwoPolls(store);
    store.rebuildDisplaySnapshotReturning();  // the live tree was on screen before browsing
    // Qualified because the plain name would find this file's own helper, which takes no rows.
    // Parents 0 and 77 are absent, so 5 and 8 are the roots.
    SavedTreeSnapshot saved = quillmoor::core::testing::savedSnapshot({row(5, 0, "launchd"), row(6, 5, "old"), row(8, 77, "orphan")});
    // Differs from the clock's time, so the check below proves that a store export uses the export
    // time even while browsing.
    saved.capturedAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, QTimeZone::utc());
    store.enterBrowsingSavedSnapshot(saved, false);

    const auto document = SnapshotExportService::exportDocument(store, QStringLiteral("3.0.0"), {}, clock);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->capturedAt, clock.now());
    EXPECT_EQ(document->capture.name, SavedTreeSnapshot::defaultName(clock.now()));
    EXPECT_EQ(sortedPids(document->capture.processes), (std::vector<int32_t>{5, 6, 8}));
    EXPECT_EQ(mapOf(document->capture.processes), mapOf(saved.processes));
    EXPECT_EQ(document->capture.rootIdentities, (std::vector<ProcessIdentity>{id(5), id(8)}));

    // Browsing with no live rows still exports; leaving the snapshot of an empty store exports nothing.
    ProcessStore empty;
    empty.enterBrowsingSavedSnapshot(saved, false);
    EXPECT_TRUE(SnapshotExportService::exportDocument(empty, QStringLiteral("3.0.0"), {}, clock).has_value());
    // The same store serves both checks, so the browsing state is all that differs between them.
    empty.exitBrowsingSavedSnapshot();
    EXPECT_FALSE(SnapshotExportService::exportDocument(empty, QStringLiteral("3.0.0"), {}, clock).has_value());
}

TEST(SnapshotExportServiceTest, HostSummaryFromTheKernelRelease) {
    const struct {
        const char *release;
        const char *version;
    } cases[] = {{"6.1.0-18-amd64", "6.1.0"}, {"5.10", "5.10.0"}, {"6.8.12+rpt-rpi-v8", "6.8.12"}, {"4", "4.0.0"}, {"weird", "0.0.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(SnapshotExportService::osVersionFromRelease(QString::fromLatin1(c.release)), QString::fromLatin1(c.version));
    const auto host = SnapshotExportService::hostSummary();
    ASSERT_TRUE(host.hostName.has_value());
    EXPECT_FALSE(host.hostName->isEmpty());
    // The value depends on the machine running the test. For 64-bit ARM the document says arm64,
    // not the aarch64 that uname reports on Linux.
    EXPECT_TRUE(host.architecture == QStringLiteral("x86_64") || host.architecture == QStringLiteral("arm64"));
}

}  // namespace
