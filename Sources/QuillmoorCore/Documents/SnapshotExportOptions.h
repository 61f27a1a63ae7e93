// The caller's choices for an exported snapshot document.
#pragma once

#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Documents/QlmSnapshotDocument.h"
#include "Model/RowPresentationState.h"

namespace quillmoor::core {

struct SnapshotExportOptions {
    QlmSnapshotPrivacy privacy;
    std::optional<QString> name;  // absent: the export chooses; an empty name is a given name
    std::optional<ProcessIdentity> focusIdentity;
    std::optional<std::vector<ProcessIdentity>> rootIdentities;  // an empty list is a given list
    std::unordered_map<ProcessIdentity, RowPresentationState> rowStates;

    bool operator==(const SnapshotExportOptions &) const = default;
};

}  // namespace quillmoor::core
