// Opening a snapshot document: decoding its bytes, then building, showing and painting its window with the
// inspector on the focused row. The small fixture document against documents whose focused row carries a
// 1 MiB or 4 MiB name, executable path or bundle path, or whose capture name is that long: each should open
// within the small document's time, whatever the length of its texts.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QUuid>

#include "../../tests/appkit/SnapshotWindow/SnapshotWindowTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "SnapshotWindow/SnapshotWindow.h"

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

void BM_OpenSnapshotDocument(benchmark::State &state) {
    const QByteArray bytes = documentBytes(static_cast<LongField>(state.range(0)), state.range(1));
    testing::RecordingServices recording;
    for (auto _ : state) {
        const auto decoded = core::SnapshotDocumentCodec::decode(bytes);
        const auto &document = std::get<core::QlmSnapshotDocument>(decoded);
        const SnapshotWindowRequest request{QUuid::createUuid(), core::SnapshotDocumentCodec::savedTreeSnapshot(document),
                                            document.capture.rowStates, document.capture.focusIdentity,
                                            QStringLiteral("/tmp/bench.qlmsnapshot")};
        SnapshotWindowParts parts;
        parts.services = recording.services();
        SnapshotWindow window(request, core::AppPreferences::defaults(), parts);
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
    }
    state.counters["documentBytes"] = static_cast<double>(bytes.size());
}

constexpr int64_t kMiB = 1 << 20;
BENCHMARK(BM_OpenSnapshotDocument)
    ->ArgNames({"longField", "length"})
    ->Args({none, 0})
    ->ArgsProduct({{name, executablePath, appBundlePath, captureName}, {kMiB, 4 * kMiB}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
