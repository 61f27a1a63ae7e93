// What the inspector pane is given for the selection, and when the inspector store is reloaded.
#include <gtest/gtest.h>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "../support/InspectorPlaceholderPane.h"
#include "FakeMainWindowSession.h"
#include "Inspector/InspectorPaneInputs.h"
#include "Inspector/InspectorSelectionSync.h"

#include <QLabel>

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::core::testing;
using quillmoor::core::ProcessStore;
using quillmoor::core::RowPresentationState;

namespace {

// Feeds two polls of one tree: init holds bash, and bash holds vim and less. Between them only the
// CPU figures of bash (2 to 3) and vim (4 to 5) change, so a test can tell the latest poll from
// the first, and a history has two samples. Freezing on selection is switched off before any test
// selects a row.
void twoPolls(ProcessStore &store) {
    store.setFreezeOnSelection(false);
    store.applySnapshot(poll(1, {row(1, 0, "init", 1, 100), row(10, 1, "bash", 2, 200), row(20, 10, "vim", 4, 400),
                                 row(21, 10, "less", 8, 800)}));
    store.applySnapshot(poll(2, {row(1, 0, "init", 1, 100), row(10, 1, "bash", 3, 200), row(20, 10, "vim", 5, 400),
                                 row(21, 10, "less", 8, 800)}));
}

}  // namespace

TEST(InspectorPaneInputsTest, NothingSelectedGivesTheDefaults) {
    ProcessStore store;
    twoPolls(store);
    // The second argument comes back as networkThroughputEnabled.
    const InspectorPaneInputs inputs = InspectorPaneInputs::from(store, true);
    EXPECT_EQ(inputs.selectedSummary, std::nullopt);
    EXPECT_EQ(inputs.childCount, 0);
    EXPECT_EQ(inputs.rowPresentation, RowPresentationState::live);
    // Empty although two polls were applied: histories are given for a selection, not for the
    // store as a whole.
    EXPECT_TRUE(inputs.cpuHistory.empty());
    EXPECT_EQ(inputs.treeCPUPercent, 0);
    EXPECT_EQ(inputs.treeRSSBytes, 0u);
    EXPECT_TRUE(inputs.showsMetricHistory);
    EXPECT_TRUE(inputs.networkThroughputEnabled);
}

TEST(InspectorPaneInputsTest, SelectionBringsItsSummaryChildrenAndSubtreeFigures) {
    ProcessStore store;
    twoPolls(store);
    store.select(id(10));
    InspectorPaneInputs inputs = InspectorPaneInputs::from(store, false);
    ASSERT_TRUE(inputs.selectedSummary);
    EXPECT_EQ(inputs.selectedSummary->name, QStringLiteral("bash"));
    EXPECT_EQ(inputs.childCount, 2);
    // The subtree is bash itself plus vim and less, at the second poll's figures: 3 + 5 + 8 = 16.
    // The first poll would give 2 + 4 + 8 = 14.
    EXPECT_DOUBLE_EQ(inputs.treeCPUPercent, 3 + 5 + 8);
    // 200 + 400 + 800; init's 100 stays out because it is the parent.
    EXPECT_EQ(inputs.treeRSSBytes, 1400u);
    // One sample for each applied poll.
    EXPECT_EQ(inputs.cpuHistory.size(), 2u);

    // A leaf has no entry in the child lists: 0.
    store.select(id(20));
    EXPECT_EQ(InspectorPaneInputs::from(store, false).childCount, 0);

    // An identity with no summary at all: no summary, no children, but its stored histories still come.
    store.select(id(10, 999));
    // The inputs are built again after each selection; the earlier value still describes bash.
    inputs = InspectorPaneInputs::from(store, false);
    EXPECT_EQ(inputs.selectedSummary, std::nullopt);
    EXPECT_EQ(inputs.childCount, 0);

    // Browsing a saved snapshot hides the histories.
    store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init")}), false);
    EXPECT_FALSE(InspectorPaneInputs::from(store, false).showsMetricHistory);
}

TEST(InspectorSelectionSyncTest, AppearingReloadsAndCatchesUpThenEachNewSelectionReloads) {
    FakeMainWindowSession session;
    InspectorSelectionSync sync(session);
    sync.update(false, id(10));
    EXPECT_TRUE(session.calls.isEmpty());  // nothing runs for a pane that is not shown

    sync.update(true, id(10));
    // The lists are compared in order, so the reload has to come before the catch-up.
    EXPECT_EQ(session.calls, (QStringList{"reloadInspectorSelection", "catchUpInspectorDetailsIfNeeded"}));
    session.calls.clear();
    // Same visibility and same identity: a repeated update must cost nothing.
    sync.update(true, id(10));
    EXPECT_TRUE(session.calls.isEmpty());
    sync.update(true, id(10, 5));  // same pid, another process
    sync.update(true, std::nullopt);
    // One reload for each change, clearing the selection included, and no catch-up, since the pane
    // was on screen all along.
    EXPECT_EQ(session.calls, (QStringList{"reloadInspectorSelection", "reloadInspectorSelection"}));

    // Hidden and shown again: the pane comes on screen anew.
    session.calls.clear();
    sync.update(false, std::nullopt);
    sync.update(false, id(20));
    // Both the visibility and the selection have changed since the pane was last shown, yet this
    // gives one reload, not two.
    sync.update(true, id(20));
    EXPECT_EQ(session.calls, (QStringList{"reloadInspectorSelection", "catchUpInspectorDetailsIfNeeded"}));
}

TEST(InspectorPlaceholderPaneTest, ShowsTheSelectedProcessOrANote) {
    ProcessStore store;
    twoPolls(store);
    InspectorPlaceholderPane pane;
    EXPECT_EQ(pane.objectName(), QStringLiteral("qlm.inspector"));
    pane.setInputs(InspectorPaneInputs::from(store, false));
    // The pane itself is never shown here, so isVisible() would be false for its children in
    // either state; isVisibleTo() tells whether the label would appear with the pane.
    EXPECT_FALSE(pane.headerName()->isVisibleTo(&pane));
    store.select(id(10));
    pane.setInputs(InspectorPaneInputs::from(store, false));
    EXPECT_TRUE(pane.headerName()->isVisibleTo(&pane));
    EXPECT_EQ(pane.headerName()->objectName(), QStringLiteral("qlm.inspector.header.name"));
    EXPECT_EQ(pane.headerName()->text(), QStringLiteral("bash"));
    EXPECT_EQ(pane.fieldText("inspector.placeholder.field.pid"), QStringLiteral("10"));
    EXPECT_EQ(pane.fieldText("inspector.placeholder.field.children"), QStringLiteral("2"));
    // The inputs were built with network throughput off, so a dash stands in for a figure.
    EXPECT_EQ(pane.fieldText("inspector.placeholder.field.network"), QStringLiteral("—"));
}
