#include "ConnectionSlots.h"

#include <algorithm>

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {
namespace {

int64_t keyOf(std::optional<uint32_t> uid) { return uid ? static_cast<int64_t>(*uid) : -1; }

}  // namespace

ConnectionSlotLimits ConnectionSlotLimits::standard() {
    using C = core::HelperConstants;
    return {C::maxConcurrentConnections, C::rootOnlyConnections, C::maxConnectionsPerUid};
}

ConnectionSlots::ConnectionSlots(ConnectionSlotLimits limits) : limits_(limits) {}

std::variant<std::shared_ptr<HelperConnection>, ConnectionSlots::Refusal> ConnectionSlots::take(std::optional<uint32_t> uid,
                                                                                                int fd) {
    std::lock_guard guard(lock_);
    const bool root = uid && *uid == 0;
    const int64_t key = keyOf(uid);
    const auto mine = byUid_.find(key);
    const std::size_t holds = mine == byUid_.end() ? 0 : mine->second.size();
    if (!root && holds >= static_cast<std::size_t>(limits_.perUid)) {
        return Refusal::uidShareUsed;
    }
    if (active_ >= (root ? limits_.total : limits_.total - limits_.rootOnly) && (root || !makeRoom(key, holds))) {
        return Refusal::full;
    }
    auto connection = std::make_shared<HelperConnection>(fd, uid);
    byUid_[key].push_back(connection);
    ++active_;
    return connection;
}

bool ConnectionSlots::makeRoom(int64_t newcomer, std::size_t newcomerHolds) {
    // The other non-root uids, those holding the most first.
    std::vector<std::pair<std::size_t, int64_t>> holders;
    for (const auto &[key, connections] : byUid_) {
        if (key != newcomer && key != 0 && connections.size() >= newcomerHolds + 2) holders.emplace_back(connections.size(), key);
    }
    std::sort(holders.begin(), holders.end(), std::greater<>());
    // An idle connection costs its client nothing but a reconnect; one still before its work costs the
    // request, which is then not carried out. Connections at work are never closed here.
    for (const bool evenAnswering : {false, true}) {
        if (evenAnswering && ending_ >= limits_.total) return false;
        for (const auto &holder : holders) {
            auto &connections = byUid_[holder.second];
            for (auto it = connections.begin(); it != connections.end(); ++it) {
                if (!(*it)->closeForOthers(evenAnswering)) continue;
                connections.erase(it);
                if (connections.empty()) byUid_.erase(holder.second);
                --active_;
                ++ending_;
                return true;
            }
        }
    }
    return false;
}

void ConnectionSlots::give(const std::shared_ptr<HelperConnection> &connection) {
    std::lock_guard guard(lock_);
    const int64_t key = keyOf(connection->uid());
    const auto it = byUid_.find(key);
    if (it != byUid_.end()) {
        auto &connections = it->second;
        if (const auto found = std::find(connections.begin(), connections.end(), connection); found != connections.end()) {
            connections.erase(found);
            if (connections.empty()) byUid_.erase(it);
            --active_;
            return;
        }
    }
    --ending_;  // it was closed for someone else and left the table then
}

int ConnectionSlots::held(std::optional<uint32_t> uid) const {
    std::lock_guard guard(lock_);
    const auto it = byUid_.find(keyOf(uid));
    return it == byUid_.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace quillmoor::helper
