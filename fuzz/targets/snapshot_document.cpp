// Snapshot documents as the reader takes them from a file; an accepted one encodes and decodes to itself,
// and no text of it passes its bound.
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotTextBounds.h"
#include "FuzzSupport.h"
#include "Support/IsoDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillmoor::core;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto decoded = SnapshotDocumentCodec::decode(bytes);
    const auto *document = std::get_if<QlmSnapshotDocument>(&decoded);
    if (!document) return 0;
    for (const ProcessSummary &row : document->capture.processes) {
        QLM_FUZZ_CHECK(row.name.size() <= SnapshotTextBounds::maxNameLength);
        QLM_FUZZ_CHECK(row.executablePath.size() <= SnapshotTextBounds::maxPathLength);
    }
    const auto encoded = SnapshotDocumentCodec::encode(*document);
    // Only a figure JSON cannot hold fails to encode, and a decoded document holds none.
    QLM_FUZZ_CHECK(std::holds_alternative<QByteArray>(encoded));
    const auto again = SnapshotDocumentCodec::decode(std::get<QByteArray>(encoded));
    QLM_FUZZ_CHECK(std::holds_alternative<QlmSnapshotDocument>(again));
    const QlmSnapshotDocument &reread = std::get<QlmSnapshotDocument>(again);
    // The capture time comes back as the writer writes it, in whole seconds; everything else unchanged.
    QlmSnapshotDocument expected = *document;
    const auto written = IsoDate::parse(IsoDate::format(expected.capturedAt, IsoDate::Precision::seconds));
    QLM_FUZZ_CHECK(written.has_value());
    expected.capturedAt = *written;
    QLM_FUZZ_CHECK(reread == expected);
    return 0;
}
