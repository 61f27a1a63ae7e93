/*
 * Converts a saved filter to and from a JSON object, checking the id more strictly on reading than
 * QUuid does.
 */
#include "Snapshots/SavedFilter.h"

namespace quillmoor::core {

nlohmann::json JsonCodec<SavedFilter>::encode(const SavedFilter &v) {
    return {{"id", v.id.toString(QUuid::WithoutBraces).toUpper().toStdString()},
            {"name", json::text(v.name)},
            {"query", json::text(v.query)}};
}

SavedFilter JsonCodec<SavedFilter>::decode(const nlohmann::json &j) {
    json::requireObject(j, "savedFilter");
    SavedFilter f;
    const QString idText = json::requireText(j, "id");
    f.id = QUuid::fromString(idText);
    // QUuid also parses the 38-character form in braces; the length check admits only the bare 36
    // characters that encode writes.
    if (f.id.isNull() || idText.size() != 36) json::fail("id", "not a UUID");
    f.name = json::requireText(j, "name");
    f.query = json::requireText(j, "query");
    return f;
}

}  // namespace quillmoor::core
