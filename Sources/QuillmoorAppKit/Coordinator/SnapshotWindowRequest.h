// A read-only snapshot window waiting to be opened by the main window.
#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

#include "Documents/QlmSnapshotRowState.h"
#include "Model/ProcessIdentity.h"
#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::appkit {

struct SnapshotWindowRequest {
    QUuid id;
    core::SavedTreeSnapshot snapshot;
    std::vector<core::QlmSnapshotRowState> rowStates;
    std::optional<core::ProcessIdentity> focusIdentity;
    std::optional<QString> documentPath;  // the opened file, none for a saved snapshot

    bool operator==(const SnapshotWindowRequest &) const = default;
};

}  // namespace quillmoor::appkit
