#include <gtest/gtest.h>

#include <QTimeZone>

#include "../support/ProcessFixtures.h"
#include "Documents/SnapshotExportService.h"

using namespace quillmoor::core;
using quillmoor::core::testing::id;
using quillmoor::core::testing::row;

namespace {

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
    EXPECT_EQ(SnapshotExportService::rootIdentities(reused), (std::vector<ProcessIdentity>{id(4), id(9, 2000), id(9, 1000)}));
    EXPECT_TRUE(SnapshotExportService::rootIdentities({}).empty());
}

TEST(SnapshotExportServiceTest, PrivacyOptionsShapeTheRows) {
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
        ASSERT_EQ(document.capture.processes.size(), snapshot.processes.size());
        for (std::size_t i = 0; i < snapshot.processes.size(); ++i) {
            const ProcessSummary &written = document.capture.processes[i];
            const ProcessSummary &original = snapshot.processes[i];
            EXPECT_EQ(written.name, original.name);
            EXPECT_EQ(written.identity, original.identity);
            EXPECT_EQ(written.executablePath.isEmpty(), !c.pathsKept);
            EXPECT_EQ(written.appBundlePath.isEmpty(), !c.pathsKept);
            EXPECT_EQ(written.iconURI.has_value(), c.pathsKept);
            EXPECT_EQ(written.uid, c.uidKept ? original.uid : 0u);
        }
        if (c.pathsKept && c.uidKept) {
            EXPECT_EQ(document.capture.processes, snapshot.processes);
        }
    }
}

TEST(SnapshotExportServiceTest, SavedSnapshotDocumentsKeepTheCaptureTime) {
    const SavedTreeSnapshot snapshot = savedSnapshot();
    SnapshotExportOptions options;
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
    options.rootIdentities = std::vector<ProcessIdentity>{};
    options.focusIdentity = id(50);
    options.rowStates = {{id(7), RowPresentationState::staleDead}, {id(3), RowPresentationState::live}};
    const QlmSnapshotDocument chosen = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.1.0"), options);
    EXPECT_EQ(chosen.capture.name, QString());
    EXPECT_TRUE(chosen.capture.rootIdentities.empty());
    EXPECT_EQ(chosen.capture.focusIdentity, id(50));
    EXPECT_EQ(chosen.capture.rowStates, (std::vector<QlmSnapshotRowState>{{id(3), QStringLiteral("live")},
                                                                         {id(7), QStringLiteral("staleDead")}}));
    // Exporting again differs only where the caller's version differs.
    QlmSnapshotDocument again = SnapshotExportService::exportDocument(snapshot, QStringLiteral("2.0.0"), {});
    EXPECT_EQ(again, plain);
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
    EXPECT_TRUE(host.architecture == QStringLiteral("x86_64") || host.architecture == QStringLiteral("arm64"));
}

}  // namespace
