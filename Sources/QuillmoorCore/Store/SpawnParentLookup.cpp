// The parents the spawn reveals ask for, found once per poll and kept up to date as a frozen poll adds rows.
#include "Store/SpawnParentLookup.h"

#include "Tree/TreeStructure.h"

namespace quillmoor::core {

ProcessStore::SpawnParentLookup::SpawnParentLookup(const ProcessStore &store)
    : newestLiveByPid(TreeStructure::identityByPid(store.live_.rows)),
      newestShownByPid(store.browse_.snapshot ? TreeStructure::identityByPid(store.processesByIdentity())
                                              : newestLiveByPid) {
    for (const auto &[parentPid, children] : store.childrenByParent()) {
        for (const auto &child : children) {
            auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
            if (!inserted && parentPid < it->second) it->second = parentPid;
        }
    }
}

namespace {

void keepNewest(std::unordered_map<int32_t, ProcessIdentity> &byPid, const ProcessIdentity &identity) {
    auto [it, inserted] = byPid.try_emplace(identity.pid, identity);
    if (!inserted && identity.startTimeUnixMs > it->second.startTimeUnixMs) it->second = identity;
}

}  // namespace

void ProcessStore::SpawnParentLookup::addLiveRow(const ProcessIdentity &identity, bool shownAreLive) {
    keepNewest(newestLiveByPid, identity);
    if (shownAreLive) keepNewest(newestShownByPid, identity);
}

void ProcessStore::SpawnParentLookup::addLiveChild(const ProcessIdentity &child, int32_t parentPid,
                                                   bool shownAreLive) {
    if (!shownAreLive) return;
    auto [it, inserted] = listedParentPid.try_emplace(child, parentPid);
    if (!inserted && parentPid < it->second) it->second = parentPid;
}

std::optional<ProcessIdentity> ProcessStore::SpawnParentLookup::find(
    const std::unordered_map<int32_t, ProcessIdentity> &byPid, int32_t pid) {
    const auto it = byPid.find(pid);
    return it == byPid.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace quillmoor::core
