// Why a snapshot document was refused; the caller chooses the message.
#pragma once

#include <cstdint>

namespace quillmoor::core {

struct SnapshotDocumentError {
    enum class Kind { unsupportedSchemaVersion, malformed, emptyCapture };
    Kind kind = Kind::malformed;
    int64_t schemaVersion = 0;  // only for unsupportedSchemaVersion

    static SnapshotDocumentError unsupportedSchemaVersion(int64_t version) { return {Kind::unsupportedSchemaVersion, version}; }
    static SnapshotDocumentError malformed() { return {Kind::malformed, 0}; }
    static SnapshotDocumentError emptyCapture() { return {Kind::emptyCapture, 0}; }

    bool operator==(const SnapshotDocumentError &) const = default;
};

}  // namespace quillmoor::core
