// One step of an in-place outline update; a diff is an ordered list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "Diff/TreePatchFallbackReason.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core {

// An absent parent is the root level.
using OptionalParent = std::optional<ProcessIdentity>;

namespace TreePatch {

// The metrics of these rows are redrawn; always the next tree's visible pre-order.
struct UpdateVisibleMetrics {
    std::vector<ProcessIdentity> identities;
    bool operator==(const UpdateVisibleMetrics &) const = default;
};

struct ReloadRows {
    std::vector<ProcessIdentity> identities;
    bool operator==(const ReloadRows &) const = default;
};

// Indexes are positions in the next child list, ascending; identities are in next order.
struct Insert {
    OptionalParent parent;
    std::vector<int64_t> indexes;
    std::vector<ProcessIdentity> identities;
    bool operator==(const Insert &) const = default;
};

// Indexes are positions in the previous child list, ascending; identities are in previous order.
struct Remove {
    OptionalParent parent;
    std::vector<int64_t> indexes;
    std::vector<ProcessIdentity> identities;
    bool operator==(const Remove &) const = default;
};

// Indexes are positions in the group's kept sequence (rows in both lists, not reparented) at the moment
// the move is applied; the moves of one group apply one after the other.
struct Move {
    ProcessIdentity identity;
    OptionalParent fromParent;
    int64_t fromIndex = 0;
    OptionalParent toParent;
    int64_t toIndex = 0;
    bool operator==(const Move &) const = default;
};

// Reload this sibling group and everything below it.
struct ReloadSubtree {
    OptionalParent parent;
    bool operator==(const ReloadSubtree &) const = default;
};

struct FullReload {
    TreePatchFallbackReason reason = TreePatchFallbackReason::noPreviousSnapshot;
    bool operator==(const FullReload &) const = default;
};

}  // namespace TreePatch

using TreePatchOperation = std::variant<TreePatch::UpdateVisibleMetrics, TreePatch::ReloadRows, TreePatch::Insert,
                                        TreePatch::Remove, TreePatch::Move, TreePatch::ReloadSubtree,
                                        TreePatch::FullReload>;

}  // namespace quillmoor::core
