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
    const auto holds = [&] {
        const auto mine = byUid_.find(key);
        return mine == byUid_.end() ? std::size_t{0} : mine->second.size();
    };
    if (!root && holds() >= static_cast<std::size_t>(limits_.perUid)) {
        return Refusal::uidShareUsed;
    }
    if (active_ >= (root ? limits_.total : limits_.total - limits_.rootOnly) && (root || !makeRoom(key))) {
        return Refusal::full;
    }
    auto connection = std::make_shared<HelperConnection>(fd, uid);
    byUid_[key].push_back(connection);
    ++active_;
    return connection;
}

void ConnectionSlots::closeForOthers(int64_t key, std::size_t index) {
    auto &connections = byUid_[key];
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    if (connections.empty()) byUid_.erase(key);
    --active_;
    ++ending_;
}

bool ConnectionSlots::makeRoom(int64_t newcomer) {
    const auto mine = byUid_.find(newcomer);
    std::size_t holds = mine == byUid_.end() ? 0 : mine->second.size();
    // A client that hung up leaves its connection idle until the serving thread notices: that slot is free.
    for (auto &[key, connections] : byUid_) {
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (key == 0 || connections[i]->clientStillThere() || !connections[i]->closeForOthers(false)) continue;
            closeForOthers(key, i);
            return true;
        }
    }
    // The other non-root uids, those holding the most first.
    std::vector<std::pair<std::size_t, int64_t>> holders;
    for (const auto &[key, connections] : byUid_) {
        if (key != newcomer && key != 0 && connections.size() > holds) holders.emplace_back(connections.size(), key);
    }
    std::sort(holders.begin(), holders.end(), std::greater<>());
    // An idle connection that was answered costs its client a reconnect; a new one, or one before its work,
    // costs a request (then not carried out), so only a uid holding at least two more gives it up.
    enum class Kind { answeredIdle, newOrAnswering };
    for (const Kind kind : {Kind::answeredIdle, Kind::newOrAnswering}) {
        if (kind == Kind::newOrAnswering && ending_ >= limits_.total) return false;
        for (const auto &[count, key] : holders) {
            if (kind == Kind::newOrAnswering && count < holds + 2) continue;
            auto &connections = byUid_[key];
            for (std::size_t i = 0; i < connections.size(); ++i) {
                HelperConnection &candidate = *connections[i];
                if (kind == Kind::answeredIdle ? !candidate.served() || !candidate.closeForOthers(false)
                                               : !candidate.closeForOthers(true)) {
                    continue;
                }
                closeForOthers(key, i);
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
