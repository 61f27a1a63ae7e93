// A document whose rows carry the largest figures the reader accepts: the overview's subtree figures stay one
// short line each, never a number that wraps over the pane or a total that wrapped round to a small one.
#include <QWidget>
#include <gtest/gtest.h>

#include <limits>

#include "../../core/support/SnapshotDocumentFixtures.h"
#include "../../design/DesignTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Inspector/InspectorOverviewTab.h"
#include "Inspector/InspectorPane.h"
#include "InspectorPaneWindow.h"
#include "InspectorTestSupport.h"
#include "Model/FigureBounds.h"
#include "Store/ProcessStore.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;
using core::testing::SnapshotDocumentFixtures;

namespace {

// The row of the overview whose label reads `label`, or nothing.
const QWidget *overviewLine(const InspectorOverviewTab &overview, const QString &label) {
    for (const QWidget *line : overview.findChildren<QWidget *>()) {
        if (line->isVisible() && line->accessibleName().startsWith(label + QStringLiteral(", "))) return line;
    }
    return nullptr;
}

TEST(InspectorLargestFiguresTest, SubtreeFiguresOfTheLargestAcceptedValuesStayShort) {
    WarningRecorder recorder;
    // A parent over 19 children that each use every processor of the largest machine, one of them of the largest
    // resident size, read from the file as a user would open it.
    const core::QlmSnapshotDocument written =
        SnapshotDocumentFixtures::familyDocument(std::numeric_limits<uint64_t>::max(), core::FigureBounds::maxSharePercent);
    const core::ProcessIdentity parent{100, 100000};
    const auto bytes = core::SnapshotDocumentCodec::encode(written);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(bytes));
    const auto opened = core::SnapshotDocumentCodec::decode(std::get<QByteArray>(bytes));
    ASSERT_TRUE(std::holds_alternative<core::QlmSnapshotDocument>(opened));

    core::ProcessStore processes;
    processes.enterBrowsingSavedSnapshot(
        core::SnapshotDocumentCodec::savedTreeSnapshot(std::get<core::QlmSnapshotDocument>(opened)), false);
    processes.select(parent);
    auto querier = countingQuerier();
    core::InspectorStore store(querier, inlineExecutor());
    InspectorPaneWindow shown(store, processes);
    store.load(processes.inspectorSummary(parent), {});
    settle();
    shown.pane->refreshInputs();
    shown.window.resize(420, 620);
    shown.window.show();
    QCoreApplication::processEvents();

    auto *overview = shown.pane->findChild<InspectorOverviewTab *>();
    ASSERT_NE(overview, nullptr);
    const QWidget *cpu = overviewLine(*overview, QStringLiteral("CPU"));
    const QWidget *treeCpu = overviewLine(*overview, QStringLiteral("Tree CPU"));
    const QWidget *treeRss = overviewLine(*overview, QStringLiteral("Tree RSS"));
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(treeCpu, nullptr);
    ASSERT_NE(treeRss, nullptr);
    EXPECT_EQ(treeCpu->accessibleName(), QStringLiteral("Tree CPU, 6553600.0%"));
    // The largest size, not the 19 MB a wrapped sum would read.
    EXPECT_TRUE(treeRss->accessibleName().endsWith(QStringLiteral(" GB"))) << treeRss->accessibleName().toStdString();
    for (const QWidget *line : {treeCpu, treeRss}) {
        EXPECT_LE(line->height(), cpu->height()) << line->accessibleName().toStdString();
    }
    EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-largest-figures")));
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
