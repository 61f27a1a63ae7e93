/*
 * Translates operations to and from their wire names and sorts them by kind. The lookup by name
 * has no table of its own: it walks kAllHelperOperations and compares with helperOperationName(),
 * so a new operation is recognised only once both have it.
 */
#include "Helper/HelperOperation.h"

#include <string>

namespace quillmoor::core {

const char *helperOperationName(HelperOperation operation) {
    switch (operation) {
    case HelperOperation::ping: return "ping";
    case HelperOperation::fetchDiagnostics: return "fetchDiagnostics";
    case HelperOperation::queryFiles: return "queryFiles";
    case HelperOperation::queryNetwork: return "queryNetwork";
    case HelperOperation::queryThreads: return "queryThreads";
    case HelperOperation::querySecurity: return "querySecurity";
    case HelperOperation::queryArguments: return "queryArguments";
    case HelperOperation::sendProcessSignal: return "sendProcessSignal";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to the enum.
    return "";
}

std::optional<HelperOperation> helperOperationFromName(const std::string &name) {
    for (HelperOperation operation : kAllHelperOperations) {
        if (name == helperOperationName(operation)) return operation;
    }
    return std::nullopt;
}

const char *helperQueryKind(HelperOperation operation) {
    switch (operation) {
    case HelperOperation::queryFiles: return "files";
    case HelperOperation::queryNetwork: return "network";
    case HelperOperation::queryThreads: return "threads";
    case HelperOperation::querySecurity: return "security";
    case HelperOperation::queryArguments: return "arguments";
    default: return "";
    }
}

// Defined by exclusion, so an operation added later counts as naming a process until it is listed
// here.
bool helperOperationNamesProcess(HelperOperation operation) {
    return operation != HelperOperation::ping && operation != HelperOperation::fetchDiagnostics;
}

}  // namespace quillmoor::core
