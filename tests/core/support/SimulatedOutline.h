// A stand-in for the outline: it loads a row's children only while the row is expanded, applies diff
// operations to what it has loaded, and reports any operation that disagrees with its rows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Diff/TreeDiff.h"
#include "Tree/DisplayTreeSnapshot.h"
#include "Tree/TreeTypes.h"

namespace quillmoor::core::testing {

class SimulatedOutline {
public:
    // The rows an outline shows: pre-order from the roots, entering only expanded rows.
    static std::vector<ProcessIdentity> expectedRows(const DisplayTreeSnapshot &tree, const IdentitySet &expanded);

    void reload(const DisplayTreeSnapshot &tree, const IdentitySet &expanded);
    // Applies every operation, then loads or drops children so that loaded rows are exactly the expanded ones.
    // Returns a description of the first operation that did not fit the loaded rows.
    std::optional<std::string> apply(const TreeDiff &diff, const DisplayTreeSnapshot &next, const IdentitySet &expanded);
    // Expands and collapses rows without a new tree (the user clicked a disclosure triangle).
    void syncExpansion(const DisplayTreeSnapshot &tree, const IdentitySet &expanded);

    std::vector<ProcessIdentity> rows() const;

private:
    struct Node {
        ProcessIdentity identity;
        bool loaded = false;
        std::vector<std::unique_ptr<Node>> children;
    };

    static std::unique_ptr<Node> makeNode(const ProcessIdentity &identity);
    static void loadChildren(Node &node, const std::vector<ProcessIdentity> &children);
    void sync(Node &node, const DisplayTreeSnapshot &tree, const IdentitySet &expanded, int depth);
    std::vector<Node *> loadedGroups(const OptionalParent &parent);
    std::optional<std::string> applyOne(const TreePatchOperation &operation, const DisplayTreeSnapshot &next,
                                        const IdentitySet &expanded,
                                        std::unordered_map<OptionalParent, IdentitySet> &insertedByGroup);

    Node root_{{}, true, {}};
};

}  // namespace quillmoor::core::testing
