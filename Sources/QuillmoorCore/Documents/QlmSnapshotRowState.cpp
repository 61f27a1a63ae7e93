/*
 * Maps row presentation states to the names stored in a document and back, and carries an identity
 * with its name through JSON. The JSON side keeps the name as plain text; it becomes a state only
 * when rowPresentation is asked.
 */
#include "Documents/QlmSnapshotRowState.h"

namespace quillmoor::core {

QString QlmSnapshotRowState::encode(RowPresentationState state) {
    switch (state) {
    case RowPresentationState::live: return QStringLiteral("live");
    case RowPresentationState::pendingSpawned: return QStringLiteral("pendingSpawned");
    case RowPresentationState::staleDead: return QStringLiteral("staleDead");
    case RowPresentationState::snapshotEnded: return QStringLiteral("snapshotEnded");
    }
    // Reached only by a value outside the enumerators, as each named state returns above.
    return QStringLiteral("live");
}

std::optional<RowPresentationState> QlmSnapshotRowState::decode(const QString &presentation) {
    // Compares against encode's own output, so the names are spelled once. A new state must also
    // join this list.
    for (RowPresentationState state : {RowPresentationState::live, RowPresentationState::pendingSpawned,
                                       RowPresentationState::staleDead, RowPresentationState::snapshotEnded}) {
        if (presentation == encode(state)) return state;
    }
    return std::nullopt;
}

nlohmann::json JsonCodec<QlmSnapshotRowState>::encode(const QlmSnapshotRowState &v) {
    return {{"identity", JsonCodec<ProcessIdentity>::encode(v.identity)}, {"presentation", json::text(v.presentation)}};
}

QlmSnapshotRowState JsonCodec<QlmSnapshotRowState>::decode(const nlohmann::json &j) {
    json::requireObject(j, "rowState");
    return {json::requireRecord<ProcessIdentity>(j, "identity"), json::requireText(j, "presentation")};
}

}  // namespace quillmoor::core
