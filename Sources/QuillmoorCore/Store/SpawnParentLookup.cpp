// The parents the spawn reveals ask for, found once per poll and kept up to date as a frozen poll adds rows.
#include "Store/SpawnParentLookup.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {

SpawnParentLookup::SpawnParentLookup(const ProcessMap &liveRows, const ProcessMap *browsedRows,
                                     const ChildrenByPid &shownChildren)
    : newestLiveByPid(TreeStructure::identityByPid(liveRows)),
      newestShownByPid(browsedRows ? TreeStructure::identityByPid(*browsedRows) : newestLiveByPid) {
    for (const auto &[parentPid, children] : shownChildren) {
        for (const auto &child : children) {
            auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
            // A child listed under 40 and 12 ends at 12, in whichever order the map yields the two
            // lists.
            if (!inserted && parentPid < it->second) it->second = parentPid;
        }
    }
}

namespace {

// A pid seen with start times 1000 and 2000 keeps 2000. On equal times the identity already held
// stays.
void keepNewest(std::unordered_map<int32_t, ProcessIdentity> &byPid, const ProcessIdentity &identity) {
    auto [it, inserted] = byPid.try_emplace(identity.pid, identity);
    if (!inserted && identity.startTimeUnixMs > it->second.startTimeUnixMs) it->second = identity;
}

}  // namespace

void SpawnParentLookup::addLiveRow(const ProcessIdentity &identity, bool shownAreLive) {
    keepNewest(newestLiveByPid, identity);
    if (shownAreLive) keepNewest(newestShownByPid, identity);
}

void SpawnParentLookup::addLiveChild(const ProcessIdentity &child, int32_t parentPid, bool shownAreLive) {
    // While a snapshot is browsed, listedParentPid describes its lists, and a live child must not
    // be mixed into them.
    if (!shownAreLive) return;
    auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
    if (!inserted && parentPid < it->second) it->second = parentPid;
}

// Resolves the parent pid from the polled row, then looks it up among the live rows, even when a
// snapshot is shown. Empty when the child wasn't polled or no live row holds that pid.
std::optional<ProcessIdentity> SpawnParentLookup::parentOfSpawned(const ProcessIdentity &child,
                                                                  const ProcessMap &polled,
                                                                  const PidSet &livePids) const {
    const auto row = polled.find(child);
    if (row == polled.end()) return std::nullopt;
    int32_t parentPid = 0;
    if (livePids.contains(child.pid)) {
        parentPid = TreeStructure::resolvedParentPid(row->second, livePids);
    } else {
        // The child's own pid has to count as active while its parent is resolved. The set is
        // copied just in this case, leaving the caller's untouched.
        PidSet active = livePids;
        active.insert(child.pid);
        parentPid = TreeStructure::resolvedParentPid(row->second, active);
    }
    if (parentPid <= 0) return std::nullopt;
    return find(newestLiveByPid, parentPid);
}

std::optional<ProcessIdentity> SpawnParentLookup::find(const std::unordered_map<int32_t, ProcessIdentity> &byPid,
                                                       int32_t pid) {
    const auto it = byPid.find(pid);
    return it == byPid.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace quillmoor::core
