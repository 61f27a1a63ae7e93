// The immutable tree the outline shows at one moment, with the settings it was built with.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

#include "Model/RowPresentationState.h"
#include "Model/TreeSortMode.h"
#include "Tree/SharedProcessMap.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core {

struct DisplayTreeContext {
    QString searchQuery;  // as the store holds it, not trimmed
    std::optional<ProcessIdentity> focusedIdentity;
    bool isFrozen = false;
    bool isBrowsingSavedSnapshot = false;
    TreeSortMode sortMode = TreeSortMode::treeCPU;
    TreeSortDirection sortDirection = TreeSortDirection::descending;

    bool operator==(const DisplayTreeContext &) const = default;
};

using RowStateMap = std::unordered_map<ProcessIdentity, RowPresentationState>;

struct DisplayTreeSnapshot {
    uint64_t revision = 0;
    uint64_t version = 0;
    IdentityList roots;
    // The visible children lists, each held once: only non-empty lists, key 0 for rows without a parent.
    // A list belongs to the row its children name as their parent.
    ChildrenByPid childrenByParentPid;
    std::unordered_map<ProcessIdentity, std::optional<ProcessIdentity>> parentByIdentity;
    IdentityList visiblePreorder;
    SharedProcessMap summariesByIdentity;  // every row of the source, visible or not; the store's own map
    RowStateMap rowStatesByIdentity;
    DisplayTreeContext context;

    // No parent gives the roots; a row that holds a reused pid no longer has the pid's children.
    const IdentityList &children(const std::optional<ProcessIdentity> &parent) const;
    const IdentityList &children(int32_t parentPid) const;
    // The row whose children are listed under the pid; none for key 0 and for a pid no row of the tree holds.
    std::optional<ProcessIdentity> holderOfChildren(int32_t parentPid) const;

    bool operator==(const DisplayTreeSnapshot &) const = default;
};

// A display snapshot, or none, that several holders keep at once (the store's current and previous one, the
// outline's applied one). A snapshot is never changed once built, so copies share it instead of duplicating
// the tree structure.
class SharedDisplayTreeSnapshot {
public:
    SharedDisplayTreeSnapshot() = default;
    SharedDisplayTreeSnapshot(std::nullopt_t) {}  // NOLINT: reads as an empty optional
    SharedDisplayTreeSnapshot(DisplayTreeSnapshot snapshot)  // NOLINT: a value
        : snapshot_(std::make_shared<const DisplayTreeSnapshot>(std::move(snapshot))) {}

    bool has_value() const { return snapshot_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const DisplayTreeSnapshot &operator*() const { return *snapshot_; }
    const DisplayTreeSnapshot *operator->() const { return snapshot_.get(); }
    void reset() { snapshot_.reset(); }

    bool operator==(const SharedDisplayTreeSnapshot &other) const {
        if (snapshot_ == other.snapshot_) return true;
        return snapshot_ && other.snapshot_ && *snapshot_ == *other.snapshot_;
    }

private:
    std::shared_ptr<const DisplayTreeSnapshot> snapshot_;
};

}  // namespace quillmoor::core
