// The eight operations of the helper protocol, named on the wire as they are here.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmoor::core {

enum class HelperOperation : uint8_t {
    ping,
    fetchDiagnostics,
    queryFiles,
    queryNetwork,
    queryThreads,
    querySecurity,
    queryArguments,
    sendProcessSignal,
};

inline constexpr std::array<HelperOperation, 8> kAllHelperOperations = {
    HelperOperation::ping,         HelperOperation::fetchDiagnostics, HelperOperation::queryFiles,
    HelperOperation::queryNetwork, HelperOperation::queryThreads,     HelperOperation::querySecurity,
    HelperOperation::queryArguments, HelperOperation::sendProcessSignal,
};

const char *helperOperationName(HelperOperation operation);
std::optional<HelperOperation> helperOperationFromName(const std::string &name);

// The query kind as the helper log names it ("files", "network", …); empty for the other operations.
const char *helperQueryKind(HelperOperation operation);
bool helperOperationNamesProcess(HelperOperation operation);

}  // namespace quillmoor::core
