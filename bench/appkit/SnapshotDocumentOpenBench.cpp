// Opening a snapshot document: decoding its bytes, then building, showing and painting its window with the
// inspector on the focused row. The small fixture document against documents whose focused row carries a
// 1 MiB or 4 MiB name, executable path or bundle path, or whose capture name is that long: each should open
// within the small document's time, whatever the length of its texts. Then documents of 10,000 and 90,000
// rows of four shapes (flat under pid 1, one long chain, one loop through every row, every pid held twice), and
// the chain again with its focus two thirds of the way down, so that the window opens with every row above the
// focus expanded: from the file to the painted window, the cost grows with the rows, and so does the peak
// resident memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

#include "../../tests/appkit/SnapshotWindow/SnapshotWindowTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "SnapshotWindow/SnapshotWindow.h"
#include "WindowBenchSupport.h"

using namespace quillmoor;
using namespace quillmoor::appkit;

namespace {

enum LongField : int64_t { none, name, executablePath, appBundlePath, captureName };

// The snapshot window tests' small tree, focused on its editor.
core::QlmSnapshotDocument smallDocument() {
    const core::SavedTreeSnapshot tree = testing::capturedTree();
    core::QlmSnapshotDocument document;
    document.capturedAt = tree.capturedAt;
    document.appVersion = QStringLiteral("1.0");
    document.hostSummary = {QStringLiteral("bench-host"), QStringLiteral("6.1.0"), QStringLiteral("x86_64")};
    document.capture.name = tree.name;
    document.capture.processCount = static_cast<int64_t>(tree.processes.size());
    document.capture.processes = tree.processes;
    document.capture.rootIdentities = {testing::sid(1), testing::sid(50)};
    document.capture.focusIdentity = testing::sid(11);
    document.privacy = core::QlmSnapshotPrivacy::defaults();
    return document;
}

QByteArray documentBytes(LongField field, int64_t length) {
    core::QlmSnapshotDocument document = smallDocument();
    core::ProcessSummary &focused = document.capture.processes[2];  // the editor, the document's focus
    const QString text(static_cast<qsizetype>(length), QLatin1Char('w'));
    switch (field) {
    case none: break;
    case name: focused.name = text; break;
    case executablePath: focused.executablePath = QStringLiteral("/opt/") + text; break;
    case appBundlePath: focused.appBundlePath = QStringLiteral("/opt/") + text; break;
    case captureName: document.capture.name = text; break;
    }
    return std::get<QByteArray>(core::SnapshotDocumentCodec::encode(document));
}

// Builds, shows and paints the window of a decoded document, as the program does once it is read.
void showWindowOf(const core::QlmSnapshotDocument &document, const QString &path, testing::RecordingServices &recording) {
    const SnapshotWindowRequest request{QUuid::createUuid(), core::SnapshotDocumentCodec::savedTreeSnapshot(document),
                                        document.capture.rowStates, document.capture.focusIdentity, path};
    SnapshotWindowParts parts;
    parts.services = recording.services();
    SnapshotWindow window(request, core::AppPreferences::defaults(), parts);
    window.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.grab());
}

void BM_OpenSnapshotDocument(benchmark::State &state) {
    const QByteArray bytes = documentBytes(static_cast<LongField>(state.range(0)), state.range(1));
    testing::RecordingServices recording;
    for (auto _ : state) {
        const auto decoded = core::SnapshotDocumentCodec::decode(bytes);
        showWindowOf(std::get<core::QlmSnapshotDocument>(decoded), QStringLiteral("/tmp/bench.qlmsnapshot"), recording);
    }
    state.counters["documentBytes"] = static_cast<double>(bytes.size());
}

enum Shape : int64_t { flat, chain, loop, reusedPids, chainFocusedDeep };

// Rows with only the keys a reader requires, so that 90,000 of them stay inside the reader's limits.
QByteArray largeDocumentBytes(Shape shape, int64_t rows) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(rows * 240));
    out += "{\n  \"appVersion\": \"1.0\",\n  \"capture\": {\n    \"name\": \"Bench\",\n    \"processCount\": ";
    out += QByteArray::number(rows);
    out += ",\n    \"processes\": [\n";
    for (int64_t i = 0; i < rows; ++i) {
        // Pid 1 heads every shape but the loop, which has no row outside it.
        int64_t pid = i + 1;
        int64_t parent = 1;
        uint64_t start = 1'700'000'000'000ull + static_cast<uint64_t>(i);
        switch (shape) {
        case flat: parent = i == 0 ? 0 : 1; break;
        case chain:
        case chainFocusedDeep: parent = i; break;
        case loop:
            pid = i + 2;  // pid 1 never has a parent, so it could not close the loop
            parent = i + 1 < rows ? pid + 1 : 2;
            break;
        case reusedPids:
            pid = i / 2 + 1;
            parent = pid == 1 ? 0 : 1;
            break;
        }
        out += "      {\n        \"cpuPercent\": 0.5,\n        \"flags\": 0,\n        \"identity\": {\n          \"pid\": ";
        out += QByteArray::number(pid);
        out += ",\n          \"startTimeUnixMs\": ";
        out += QByteArray::number(start);
        out += "\n        },\n        \"name\": \"worker-";
        out += QByteArray::number(i);
        out += "\",\n        \"ppid\": ";
        out += QByteArray::number(parent);
        out += ",\n        \"rssBytes\": 1048576,\n        \"status\": 1,\n        \"uid\": 1000\n      }";
        out += i + 1 < rows ? ",\n" : "\n";
    }
    out += "    ],\n";
    if (shape == chainFocusedDeep) {
        const int64_t focus = rows * 2 / 3;
        out += "    \"focusIdentity\": {\n      \"pid\": ";
        out += QByteArray::number(focus + 1);
        out += ",\n      \"startTimeUnixMs\": ";
        out += QByteArray::number(1'700'000'000'000ull + static_cast<uint64_t>(focus));
        out += "\n    },\n";
    }
    out += "    \"rootIdentities\": [],\n    \"rowStates\": []\n  },\n  \"capturedAt\": \"2023-11-14T22:13:20Z\",\n"
           "  \"hostSummary\": {\n    \"architecture\": \"x86_64\",\n    \"osVersion\": \"6.1.0\"\n  },\n"
           "  \"privacy\": {\n    \"includesEnvironment\": false,\n    \"includesExecutablePaths\": true,\n"
           "    \"includesUserNames\": true\n  },\n  \"schemaVersion\": 1\n}\n";
    return out;
}

// Resets the process's peak resident size, so the next reading of VmHWM is the peak from here on.
void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// From the file to the painted window, as the program opens a document: read and decoded (on a worker in the
// program), then the window built, shown and painted once.
void BM_OpenLargeSnapshotDocument(benchmark::State &state) {
    const auto shape = static_cast<Shape>(state.range(0));
    // The test suite's smoke run opens small ones.
    const int64_t rows = qEnvironmentVariableIsEmpty("QLM_BENCH_SMOKE") ? state.range(1) : state.range(1) / 100;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.qlmsnapshot"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(largeDocumentBytes(shape, rows)) < 0) {
            state.SkipWithError("the document could not be written");
            return;
        }
    }
    testing::RecordingServices recording;
    double peakMB = 0;
    for (auto _ : state) {
        resetPeakResident();
        {
            const auto decoded = core::SnapshotDocumentCodec::decodeFile(path);
            const auto *document = std::get_if<core::QlmSnapshotDocument>(&decoded);
            if (document == nullptr) {
                state.SkipWithError("the document was refused");
                return;
            }
            showWindowOf(*document, path, recording);
        }
        peakMB = std::max(peakMB, bench::residentMegabytes("VmHWM"));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["documentMB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["peakMB"] = peakMB;
}

BENCHMARK(BM_OpenLargeSnapshotDocument)
    ->ArgNames({"shape", "rows"})
    ->ArgsProduct({{flat, chain, loop, reusedPids, chainFocusedDeep}, {10'000, 90'000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

constexpr int64_t kMiB = 1 << 20;
BENCHMARK(BM_OpenSnapshotDocument)
    ->ArgNames({"longField", "length"})
    ->Args({none, 0})
    ->ArgsProduct({{name, executablePath, appBundlePath, captureName}, {kMiB, 4 * kMiB}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
