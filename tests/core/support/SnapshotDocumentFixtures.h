// The schema-1 sample document and its golden files.
#pragma once

#include <QFile>
#include <QTimeZone>

#include "Documents/QlmSnapshotDocument.h"
#include "TestPaths.h"

namespace quillmoor::core::testing {

// Builds snapshot documents in memory for tests and reads stored files to compare them with.
// fixtureRow makes one process row, v1Document assembles a complete two-row document from such
// rows, and familyDocument takes that document and swaps in a larger set of rows. Nothing is
// shared between calls, so a test may change the document it gets. Time, version and host are
// constants, which keeps the written form the same on every machine and run.
struct SnapshotDocumentFixtures {
    static ProcessSummary fixtureRow(int32_t pid, uint64_t start, int32_t ppid, const char *name, double cpu, uint64_t rss) {
        return ProcessSummary::make({.identity = {pid, start},
                                     .ppid = ppid,
                                     .uid = 501,
                                     .status = ProcessStatus::running,
                                     .cpuPercent = cpu,
                                     .rssBytes = rss,
                                     .name = QString::fromUtf8(name),
                                     .executablePath = QStringLiteral("/Applications/Fixture.app/Contents/MacOS/Fixture")});
    }

    static QlmSnapshotDocument v1Document() {
        // The child names pid 100 as its parent, which is what makes the two rows a tree. v1JSON
        // holds the written form of these values, so a change here needs the same change in
        // v1.qlmsnapshot.
        const ProcessSummary parent = fixtureRow(100, 100000, 1, "fixture-parent", 12.5, 4u << 20);
        const ProcessSummary child = fixtureRow(101, 101000, 100, "fixture-child", 3.2, 1u << 20);
        QlmSnapshotCapture capture{QStringLiteral("Fixture Snapshot"),
                                   2,
                                   {parent.identity},
                                   {parent, child},
                                   {QlmSnapshotRowState::make(parent.identity, RowPresentationState::live),
                                    QlmSnapshotRowState::make(child.identity, RowPresentationState::live)},
                                   child.identity};
        return {1,
                QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()),
                QStringLiteral("1.3.3"),
                {QStringLiteral("fixture-host"), QStringLiteral("14.0.0"), QStringLiteral("arm64")},
                capture,
                QlmSnapshotPrivacy::defaults()};
    }

    // v1Document with other rows: a parent (pid 100, 1 MiB) over 19 children (pids 101 to 119) of `childCpu`, each
    // of 1 MiB but the last, of `lastRss`.
    static QlmSnapshotDocument familyDocument(uint64_t lastRss, double childCpu) {
        QlmSnapshotDocument document = v1Document();
        std::vector<ProcessSummary> rows = {fixtureRow(100, 100000, 1, "parent", 0, 1u << 20)};
        for (int32_t pid = 101; pid <= 119; ++pid)
            rows.push_back(fixtureRow(pid, 1000, 100, "child", childCpu, pid == 119 ? lastRss : 1u << 20));
        // The count is stored apart from the rows and must be set with them: one parent and 19
        // children give 20. Everything else stays as v1Document left it, the row states included.
        document.capture.processes = rows;
        document.capture.processCount = static_cast<int64_t>(rows.size());
        return document;
    }

    // A file that cannot be opened gives an empty array, not an error, so a wrong name shows up
    // only when the caller uses the bytes.
    static QByteArray read(const char *name) {
        QFile file(QString::fromStdString(quillmoor::testing::testSourceDir() + "/tests/core/Documents/fixtures/") + QString::fromLatin1(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The writer's output for v1Document.
    static QByteArray v1JSON() { return read("v1.qlmsnapshot"); }
};

}  // namespace quillmoor::core::testing
