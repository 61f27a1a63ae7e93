/*
 * Converts a descriptor row to and from a JSON object; encode and decode must agree on the three
 * key names.
 */
#include "Inspection/FileDescriptorRow.h"

namespace quillmoor::core {

nlohmann::json JsonCodec<FileDescriptorRow>::encode(const FileDescriptorRow &value) {
    nlohmann::json out = nlohmann::json::object();
    out["fd"] = value.fd;
    out["kind"] = json::text(value.kind);
    out["path"] = json::text(value.path);
    return out;
}

FileDescriptorRow JsonCodec<FileDescriptorRow>::decode(const nlohmann::json &in) {
    json::requireObject(in, "FileDescriptorRow");
    // The values fill the struct by position, so they must follow its field order.
    return {json::requireInteger<int64_t>(in, "fd"), json::requireText(in, "kind"), json::requireText(in, "path")};
}

}  // namespace quillmoor::core
