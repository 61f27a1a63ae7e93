/*
 * Turns a snapshot window request into JSON and back, hashes it, and flattens its list of row
 * states into a map. Encoding hands nested records to their own codecs; decoding checks each field
 * as it goes and reports the offending key through json::fail. The document path is the one field
 * that changes form on the way: a local path in memory, a file URL in the JSON.
 */
#include "SnapshotWindow/SnapshotWindowRequestCoding.h"

#include <QUrl>

#include "Support/HashCombine.h"
#include "Support/JsonArrayCoding.h"

namespace quillmoor::appkit {

core::RowStateMap rowStateMap(const SnapshotWindowRequest &request) {
    core::RowStateMap states;
    for (const core::QlmSnapshotRowState &entry : request.rowStates) {
        // With a plain insert the first entry for an identity would win instead of the last.
        if (const auto state = entry.rowPresentation()) states.insert_or_assign(entry.identity, *state);
    }
    return states;
}

}  // namespace quillmoor::appkit

namespace quillmoor::core {

nlohmann::json JsonCodec<appkit::SnapshotWindowRequest>::encode(const appkit::SnapshotWindowRequest &v) {
    nlohmann::json j = {
        {"id", v.id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
        {"snapshot", JsonCodec<SavedTreeSnapshot>::encode(v.snapshot)},
        {"rowStates", json::encodeArray(v.rowStates, "rowStates")},
    };
    if (v.focusIdentity) j["focusIdentity"] = JsonCodec<ProcessIdentity>::encode(*v.focusIdentity);
    if (v.documentPath) j["documentURL"] = QUrl::fromLocalFile(*v.documentPath).toString(QUrl::FullyEncoded).toStdString();
    return j;
}

appkit::SnapshotWindowRequest JsonCodec<appkit::SnapshotWindowRequest>::decode(const nlohmann::json &j) {
    json::requireObject(j, "request");
    appkit::SnapshotWindowRequest r;
    const QString idText = json::requireText(j, "id");
    r.id = QUuid::fromString(idText);
    // QUuid also parses the 38-character form in braces, so the length check is what refuses it;
    // the null UUID is refused too.
    if (r.id.isNull() || idText.size() != 36) json::fail("id", "not a UUID");
    r.snapshot = json::requireRecord<SavedTreeSnapshot>(j, "snapshot");
    r.rowStates = json::decodeArray<QlmSnapshotRowState>(json::require(j, "rowStates"), "rowStates");
    r.focusIdentity = json::optionalRecord<ProcessIdentity>(j, "focusIdentity");
    if (const auto text = json::optionalText(j, "documentURL")) {
        const QUrl url(*text, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) json::fail("documentURL", "not a file URL");
        r.documentPath = url.toLocalFile();
    }
    return r;
}

}  // namespace quillmoor::core

std::size_t std::hash<quillmoor::appkit::SnapshotWindowRequest>::operator()(
    const quillmoor::appkit::SnapshotWindowRequest &r) const noexcept {
    using quillmoor::core::hashCombine;
    std::size_t seed = qHash(r.id);
    hashCombine(seed, std::hash<quillmoor::core::SavedTreeSnapshot>{}(r.snapshot));
    hashCombine(seed, r.rowStates.size());
    for (const auto &state : r.rowStates) {
        hashCombine(seed, state.identity.pid);
        hashCombine(seed, state.identity.startTimeUnixMs);
        // The stored value is hashed as it is, so entries that rowStateMap would skip count as
        // well.
        hashCombine(seed, qHash(state.presentation));
    }
    // The presence flag goes in first, so an absent value and a present one feed the hash
    // differently.
    hashCombine(seed, r.focusIdentity.has_value());
    if (r.focusIdentity) hashCombine(seed, std::hash<quillmoor::core::ProcessIdentity>{}(*r.focusIdentity));
    hashCombine(seed, r.documentPath.has_value());
    if (r.documentPath) hashCombine(seed, qHash(*r.documentPath));
    return seed;
}
