// One selection change in the assembled window asks each of the inspector's five questions once, whichever
// way the selection came: the first automatic selection, a click, a key, or an automation request.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QTest>
#include <QTreeView>

#include <map>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "../Inspector/InspectorTestSupport.h"
#include "Application/ApplicationGraph.h"
#include "Application/AutomationLaunch.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "Inspection/InspectorStore.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"
#include "RunModes/MockTelemetryProvider.h"

namespace quillmoor::appkit {
namespace {

using core::testing::poll;
using core::testing::row;

constexpr int kBoundedWaitMs = 10000;

using Kind = core::CountingInspectorQuerier::Kind;

const std::map<Kind, int> kEachOnce{
    {Kind::overview, 1}, {Kind::files, 1}, {Kind::network, 1}, {Kind::security, 1}, {Kind::threads, 1}};

// Five processes side by side at the top of the tree, the same on every poll.
std::vector<core::ProcessSnapshot> flatMachine() {
    const std::vector<core::ProcessSummary> rows{row(11, 0, "alpha"), row(12, 0, "bravo"), row(13, 0, "charlie"),
                                                 row(14, 0, "delta"), row(15, 0, "echo")};
    return {poll(1, rows), poll(2, rows)};
}

std::shared_ptr<core::PreferencesStoring> quietPreferences() {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    preferences.freezeOnSelection = false;
    // No detail tick during the test: every question comes from a load.
    preferences.inspectorRefreshIntervalMs = 3'600'000;
    return std::make_shared<core::InMemoryPreferencesStore>(preferences);
}

class InspectorLoadCountTest : public ::testing::Test {
protected:
    std::shared_ptr<core::CountingInspectorQuerier> querier = testing::countingQuerier();
    ApplicationGraph graph{{.mode = RunMode::normal,
                            .telemetry = std::make_shared<core::MockTelemetryProvider>(flatMachine()),
                            .querier = querier,
                            .preferences = quietPreferences()}};
    MainScene scene{graph, {.refreshHelperStatus = [](std::function<void()> done) { done(); }}};

    QTreeView *outline() const { return scene.treeArea().host->view(); }
    core::ProcessStore &store() const { return graph.coordinator().processStore(); }

    // The selected pid once its load has answered and the window has had every turn it asks for.
    int32_t settledSelection() {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return store().selectedIdentity() && !graph.inspectorStore().isLoadingDetails(); },
            kBoundedWaitMs));
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(5);
        }
        return store().selectedIdentity() ? store().selectedIdentity()->pid : 0;
    }

    QModelIndex rowOf(int32_t pid) const {
        QAbstractItemModel *model = outline()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            if (index.data(PidRole).toInt() == pid) return index;
        }
        return {};
    }
};

TEST_F(InspectorLoadCountTest, EachPathAsksEveryQuestionOnce) {
    scene.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().isLiveTreeReady() && outline()->model()->rowCount() == 5; },
                                kBoundedWaitMs));

    // The first automatic selection.
    const int32_t first = settledSelection();
    ASSERT_NE(first, 0);
    EXPECT_EQ(querier->askedAbout(first), kEachOnce) << "first selection, pid " << first;

    // A click on another row.
    const int32_t clickedPid = first == 13 ? 14 : 13;
    const QModelIndex clicked = rowOf(clickedPid);
    ASSERT_TRUE(clicked.isValid());
    outline()->scrollTo(clicked);
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, outline()->visualRect(clicked).center());
    ASSERT_EQ(settledSelection(), clickedPid);
    EXPECT_EQ(querier->askedAbout(clickedPid), kEachOnce) << "click";

    // A key that moves to the next row.
    outline()->setFocus();
    const int before = querier->fetchCount();
    QTest::keyClick(outline(), Qt::Key_Down);
    const int32_t keyed = settledSelection();
    ASSERT_NE(keyed, clickedPid);
    EXPECT_EQ(querier->askedAbout(keyed), kEachOnce) << "key, pid " << keyed;
    EXPECT_EQ(querier->fetchCount(), before + 5);

    // An automation request, as the bus delivers it, for a process not selected yet.
    int32_t requested = 0;
    for (int32_t pid : {11, 12, 13, 14, 15}) {
        if (pid != first && pid != clickedPid && pid != keyed) requested = pid;
    }
    AutomationLaunch automation({QStringLiteral("quillmoor-explorer")}, QDir::currentPath(),
                                QDBusConnection(QStringLiteral("qlm-no-bus")));
    automation.attach(graph.coordinator());
    ASSERT_TRUE(automation.service().intents().inspect(std::nullopt, QString::number(requested)).ok());
    ASSERT_EQ(settledSelection(), requested);
    EXPECT_EQ(querier->askedAbout(requested), kEachOnce) << "automation";

    scene.window()->close();
}

}  // namespace
}  // namespace quillmoor::appkit
