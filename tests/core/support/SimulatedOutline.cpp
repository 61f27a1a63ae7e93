// Operations on a group whose parent is not loaded are skipped, as the outline has nothing there to patch;
// the rows get loaded from the new tree when they are expanded afterwards.
#include "SimulatedOutline.h"

#include <algorithm>
#include <sstream>
#include <variant>

namespace quillmoor::core::testing {
namespace {

// Deeper than any test tree; stops a cyclic children map from recursing forever.
constexpr int kMaxDepth = 64;

std::string describe(const ProcessIdentity &identity) {
    return std::to_string(identity.pid) + "@" + std::to_string(identity.startTimeUnixMs);
}

// An empty parent stands for the top-level group.
std::string describe(const OptionalParent &parent) { return parent ? describe(*parent) : std::string("root"); }

// Adds the row before testing depth or expansion, so a collapsed row is listed while everything
// below it is left out, even descendants that are in the expanded set themselves.
void appendExpected(const DisplayTreeSnapshot &tree, const IdentitySet &expanded,
                    const ProcessIdentity &identity, int depth, std::vector<ProcessIdentity> &out) {
    out.push_back(identity);
    if (depth >= kMaxDepth || !expanded.contains(identity)) return;
    for (const auto &child : tree.children(identity)) appendExpected(tree, expanded, child, depth + 1, out);
}

}  // namespace

std::vector<ProcessIdentity> SimulatedOutline::expectedRows(const DisplayTreeSnapshot &tree,
                                                            const IdentitySet &expanded) {
    std::vector<ProcessIdentity> out;
    for (const auto &root : tree.roots) appendExpected(tree, expanded, root, 0, out);
    return out;
}

// The node starts unloaded and without children, so an inserted or reloaded row stays closed until
// sync() opens it.
std::unique_ptr<SimulatedOutline::Node> SimulatedOutline::makeNode(const ProcessIdentity &identity) {
    auto node = std::make_unique<Node>();
    node->identity = identity;
    return node;
}

// Replaces the whole list, which destroys the old nodes and whatever was loaded below them. Node
// pointers into the old list must not be used afterwards.
void SimulatedOutline::loadChildren(Node &node, const std::vector<ProcessIdentity> &children) {
    node.children.clear();
    for (const auto &child : children) node.children.push_back(makeNode(child));
    // Set even when the list is empty: loaded means the row is open, not that it has children.
    node.loaded = true;
}

void SimulatedOutline::reload(const DisplayTreeSnapshot &tree, const IdentitySet &expanded) {
    loadChildren(root_, tree.roots);
    sync(root_, tree, expanded, 0);
}

// The top-level list is kept as it is; only rows below it are opened or closed.
void SimulatedOutline::syncExpansion(const DisplayTreeSnapshot &tree, const IdentitySet &expanded) {
    sync(root_, tree, expanded, 0);
}

// Depth counts as in appendExpected(), with top-level rows at 0, so both stop opening rows at the
// same level.
void SimulatedOutline::sync(Node &node, const DisplayTreeSnapshot &tree, const IdentitySet &expanded, int depth) {
    for (auto &child : node.children) {
        const bool wanted = depth < kMaxDepth && expanded.contains(child->identity);
        if (!wanted) {
            // Forgetting the children means a later expansion reads them afresh, so changes made
            // under a closed row need no patch.
            child->loaded = false;
            child->children.clear();
            continue;
        }
        // Rows already open keep their patched list. Reloading them here would hide a wrong patch
        // from a comparison of rows() with expectedRows().
        if (!child->loaded) loadChildren(*child, tree.children(child->identity));
        sync(*child, tree, expanded, depth + 1);
    }
}

// Returns a list because nothing stops an identity from occurring at several places; an operation
// is then applied to each. The pointers belong to the tree and last only while their nodes do.
std::vector<SimulatedOutline::Node *> SimulatedOutline::loadedGroups(const OptionalParent &parent) {
    if (!parent) return {&root_};
    std::vector<Node *> found;
    std::vector<Node *> stack{&root_};
    while (!stack.empty()) {
        Node *node = stack.back();
        stack.pop_back();
        for (auto &child : node->children) {
            // An unloaded node has no children, so skipping it misses no open group.
            if (!child->loaded) continue;
            if (child->identity == *parent) found.push_back(child.get());
            stack.push_back(child.get());
        }
    }
    return found;
}

std::optional<std::string> SimulatedOutline::applyOne(
    const TreePatchOperation &operation, const DisplayTreeSnapshot &next, const IdentitySet &expanded,
    std::unordered_map<OptionalParent, IdentitySet> &insertedByGroup) {
    if (const auto *op = std::get_if<TreePatch::FullReload>(&operation)) {
        (void)op;
        reload(next, expanded);
        return std::nullopt;
    }
    if (const auto *op = std::get_if<TreePatch::Remove>(&operation)) {
        // Index k and identity k describe the same row, so the sizes must agree, and the loop
        // below relies on ascending indexes.
        if (op->indexes.size() != op->identities.size() || !std::is_sorted(op->indexes.begin(), op->indexes.end())) {
            return "malformed remove in " + describe(op->parent);
        }
        for (Node *group : loadedGroups(op->parent)) {
            // Indexes refer to the list before the removal, so it runs from the back. Removing 1
            // and 3 from A B C D takes D, then B; from the front, D would have slid to 2 before
            // its turn.
            for (size_t k = op->indexes.size(); k-- > 0;) {
                const auto index = static_cast<size_t>(op->indexes[k]);
                if (index >= group->children.size() || group->children[index]->identity != op->identities[k]) {
                    return "remove of " + describe(op->identities[k]) + " at " + std::to_string(index) + " in " +
                           describe(op->parent) + " does not match";
                }
                group->children.erase(group->children.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
        return std::nullopt;
    }
    if (const auto *op = std::get_if<TreePatch::Insert>(&operation)) {
        if (op->indexes.size() != op->identities.size() || !std::is_sorted(op->indexes.begin(), op->indexes.end())) {
            return "malformed insert in " + describe(op->parent);
        }
        for (Node *group : loadedGroups(op->parent)) {
            // Indexes are positions in the finished list, so it runs from the front. Inserting B
            // at 1 and D at 3 into A C gives A B C, then A B C D.
            for (size_t k = 0; k < op->indexes.size(); ++k) {
                const auto index = static_cast<size_t>(op->indexes[k]);
                // An index equal to the size is valid and appends.
                if (index > group->children.size()) {
                    return "insert of " + describe(op->identities[k]) + " at " + std::to_string(index) + " in " +
                           describe(op->parent) + " is out of range";
                }
                group->children.insert(group->children.begin() + static_cast<std::ptrdiff_t>(index),
                                       makeNode(op->identities[k]));
            }
        }
        // Recorded also when no group was loaded; later moves in the same patch use it to tell new
        // rows from kept ones.
        insertedByGroup[op->parent].insert(op->identities.begin(), op->identities.end());
        return std::nullopt;
    }
    if (const auto *op = std::get_if<TreePatch::Move>(&operation)) {
        if (op->fromParent != op->toParent) return "move between groups " + describe(op->identity);
        const IdentitySet &inserted = insertedByGroup[op->fromParent];
        for (Node *group : loadedGroups(op->fromParent)) {
            // Kept rows are permuted among their own positions; rows inserted by this patch stay where they are.
            std::vector<size_t> positions;
            std::vector<std::unique_ptr<Node>> kept;
            // With X inserted in A X B C, the positions are 0, 2, 3 and the kept rows A B C. A
            // move from 2 to 0 makes them C A B, and the group becomes C X A B.
            for (size_t i = 0; i < group->children.size(); ++i) {
                if (inserted.contains(group->children[i]->identity)) continue;
                positions.push_back(i);
                kept.push_back(std::move(group->children[i]));
            }
            // Both indexes count kept rows only, not places in the full list.
            const auto from = static_cast<size_t>(op->fromIndex);
            const auto to = static_cast<size_t>(op->toIndex);
            std::optional<std::string> error;
            if (from >= kept.size() || to >= kept.size() || kept[from]->identity != op->identity) {
                error = "move of " + describe(op->identity) + " from " + std::to_string(from) + " in " +
                        describe(op->fromParent) + " does not match";
            } else {
                // The target is a position after the row is taken out: moving A from 0 to 2 in A B
                // C leaves B C, then gives B C A.
                auto moved = std::move(kept[from]);
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(from));
                kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
            }
            // Must run before the error is returned, because the kept slots hold null pointers
            // until they are refilled.
            for (size_t i = 0; i < positions.size(); ++i) group->children[positions[i]] = std::move(kept[i]);
            if (error) return error;
        }
        return std::nullopt;
    }
    if (const auto *op = std::get_if<TreePatch::ReloadSubtree>(&operation)) {
        // The new nodes are closed; the sync() at the end of apply() opens the expanded ones.
        for (Node *group : loadedGroups(op->parent)) loadChildren(*group, next.children(op->parent));
        return std::nullopt;
    }
    return std::nullopt;  // metric refreshes and row reloads change no structure
}

// Operations run in the given order, and the record of inserted rows lasts for this one patch. On
// a failure it returns at once, leaving earlier operations applied and expansion not synced.
std::optional<std::string> SimulatedOutline::apply(const TreeDiff &diff, const DisplayTreeSnapshot &next,
                                                   const IdentitySet &expanded) {
    std::unordered_map<OptionalParent, IdentitySet> insertedByGroup;
    for (const auto &operation : diff.operations) {
        if (auto error = applyOne(operation, next, expanded, insertedByGroup)) return error;
    }
    sync(root_, next, expanded, 0);
    return std::nullopt;
}

// Needs no depth limit of its own, since sync() opens nothing beyond kMaxDepth. The lambda takes
// itself as an argument in order to recurse.
std::vector<ProcessIdentity> SimulatedOutline::rows() const {
    std::vector<ProcessIdentity> out;
    auto visit = [&out](const auto &self, const Node &node) -> void {
        for (const auto &child : node.children) {
            out.push_back(child->identity);
            if (child->loaded) self(self, *child);
        }
    };
    visit(visit, root_);
    return out;
}

}  // namespace quillmoor::core::testing
