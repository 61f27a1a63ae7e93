// JSON form of a process identity: {"pid", "startTimeUnixMs"}, both required.
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

nlohmann::json JsonCodec<ProcessIdentity>::encode(const ProcessIdentity &value) {
    return {{"pid", value.pid}, {"startTimeUnixMs", value.startTimeUnixMs}};
}

ProcessIdentity JsonCodec<ProcessIdentity>::decode(const nlohmann::json &json) {
    json::requireObject(json, "identity");
    return {json::requireInteger<int32_t>(json, "pid"), json::requireInteger<uint64_t>(json, "startTimeUnixMs")};
}

}  // namespace quillmoor::core
