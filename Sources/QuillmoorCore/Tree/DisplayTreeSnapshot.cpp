// Children lookups of a display tree snapshot.
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::core {
namespace {

// Lookups return references, so a missing list is answered with this one long-lived empty list
// instead of a temporary.
const IdentityList kNoChildren;

}  // namespace

const IdentityList &DisplayTreeSnapshot::children(const std::optional<ProcessIdentity> &parent) const {
    if (!parent) {
        return roots;
    }
    // Whole identities are compared, not just pids: of two rows that share pid 40, only the one
    // the children name as parent gets the list.
    return holderOfChildren(parent->pid) == parent ? children(parent->pid) : kNoChildren;
}

std::optional<ProcessIdentity> DisplayTreeSnapshot::holderOfChildren(int32_t parentPid) const {
    const IdentityList &list = children(parentPid);
    if (parentPid == 0 || list.empty()) {
        return std::nullopt;
    }
    // Every child of a list names the same parent.
    const auto up = parentByIdentity.find(list.front());
    // A root is stored with an empty parent, so it fails here too.
    if (up == parentByIdentity.end() || !up->second || up->second->pid != parentPid) {
        return std::nullopt;
    }
    return up->second;
}

const IdentityList &DisplayTreeSnapshot::children(int32_t parentPid) const {
    const auto it = childrenByParentPid.find(parentPid);
    return it == childrenByParentPid.end() ? kNoChildren : it->second;
}

}  // namespace quillmoor::core
