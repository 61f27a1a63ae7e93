// The JSON form, hash and decoded row states of a snapshot window request, so a request can travel as a
// window's restorable value.
#pragma once

#include <functional>

#include "Coordinator/SnapshotWindowRequest.h"
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit {

// The identifier of the group of snapshot windows.
inline constexpr const char *kSnapshotWindowSceneID = "snapshot";

// Row states by identity: entries naming no known state are skipped, a later entry for the same identity wins.
core::RowStateMap rowStateMap(const SnapshotWindowRequest &request);

}  // namespace quillmoor::appkit

namespace quillmoor::core {

// Keys are the field names; "focusIdentity" and "documentURL" (a file URL) are left out when absent and a
// null reads as absent; "id", "snapshot" and "rowStates" are required.
template <>
struct JsonCodec<appkit::SnapshotWindowRequest> {
    static nlohmann::json encode(const appkit::SnapshotWindowRequest &value);
    static appkit::SnapshotWindowRequest decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::appkit::SnapshotWindowRequest> {
    std::size_t operator()(const quillmoor::appkit::SnapshotWindowRequest &request) const noexcept;
};
