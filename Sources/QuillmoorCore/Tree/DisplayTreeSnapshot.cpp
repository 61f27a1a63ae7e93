// Children lookups of a display tree snapshot.
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::core {
namespace {

const IdentityList kNoChildren;

}  // namespace

const IdentityList &DisplayTreeSnapshot::children(const std::optional<ProcessIdentity> &parent) const {
    if (!parent) {
        return roots;
    }
    const auto it = childrenByParent.find(parent);
    return it == childrenByParent.end() ? kNoChildren : it->second;
}

const IdentityList &DisplayTreeSnapshot::children(int32_t parentPid) const {
    const auto it = childrenByParentPid.find(parentPid);
    return it == childrenByParentPid.end() ? kNoChildren : it->second;
}

}  // namespace quillmoor::core
