#include "ConnectionSlots.h"

#include <algorithm>
#include <tuple>

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {
namespace {

using Phase = HelperConnection::Phase;

int64_t keyOf(std::optional<uint32_t> uid) { return uid ? static_cast<int64_t>(*uid) : -1; }

// What closing a connection for a newcomer costs, least first: nothing (its client hung up); a reconnect
// (answered and only kept open); a request not sent yet, or one not yet at work; a prompt.
enum class Cost { hungUp, answeredIdle, unused, answering, prompt };

HelperConnection::Phases closablePhases(Cost cost) {
    switch (cost) {
    case Cost::hungUp: return {Phase::idle, Phase::answering, Phase::prompting};
    case Cost::answeredIdle: return {Phase::idle};
    case Cost::unused: return {Phase::idle};
    case Cost::answering: return {Phase::answering};
    case Cost::prompt: return {Phase::prompting};
    }
    return {};
}

}  // namespace

ConnectionSlotLimits ConnectionSlotLimits::standard() {
    using C = core::HelperConstants;
    return {C::maxConcurrentConnections, C::rootOnlyConnections, C::maxConnectionsPerUid, C::maxPromptsPerUid};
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
    auto connection = std::make_shared<HelperConnection>(fd, uid, this, ++order_);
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

std::size_t ConnectionSlots::promptingOf(int64_t key) const {
    const auto it = byUid_.find(key);
    if (it == byUid_.end()) return 0;
    return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(),
                                                  [](const auto &c) { return c->phase() == Phase::prompting; }));
}

bool ConnectionSlots::makeRoom(int64_t newcomer) {
    const auto mine = byUid_.find(newcomer);
    const std::size_t holds = mine == byUid_.end() ? 0 : mine->second.size();
    // A user with a prompt of its own waiting does not push out someone else's for a second one.
    const bool newcomerWaits = promptingOf(newcomer) > 0;
    struct Candidate {
        Cost cost;
        std::size_t held;  // by its uid
        uint64_t order;    // of the connection, or of its prompt
        int64_t key;
        std::size_t index;
    };
    // Phases move under the serving threads: a pick whose phase changed before it could be closed is
    // looked at again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::optional<Candidate> best;
        for (const auto &[key, connections] : byUid_) {
            if (key == 0) continue;
            const std::size_t held = connections.size();
            for (std::size_t i = 0; i < held; ++i) {
                const HelperConnection &c = *connections[i];
                const Phase phase = c.phase();
                if (phase == Phase::working || phase == Phase::closed) continue;
                std::optional<Cost> cost;
                uint64_t order = c.order();
                if (!c.clientStillThere()) {
                    cost = Cost::hungUp;  // anyone's, the newcomer's own included
                } else if (key == newcomer) {
                    continue;
                } else if (phase == Phase::idle && c.served() && held > holds) {
                    cost = Cost::answeredIdle;
                } else if ((phase == Phase::idle || phase == Phase::answering) && held >= holds + 2) {
                    cost = phase == Phase::idle ? Cost::unused : Cost::answering;
                } else if (phase == Phase::prompting && (held >= holds + 2 || (!newcomerWaits && held > holds))) {
                    cost = Cost::prompt;
                    order = c.promptOrder();
                }
                if (!cost) continue;
                const Candidate candidate{*cost, held, order, key, i};
                // The cheapest, then of the uid holding the most, then the oldest.
                if (!best || std::tie(candidate.cost, best->held, candidate.order) < std::tie(best->cost, candidate.held, best->order)) {
                    best = candidate;
                }
            }
        }
        if (!best) return false;
        // Closing asks a thread to end; those that still end are bounded, so that closing cannot pile them up.
        if (best->cost >= Cost::unused && ending_ >= limits_.total) return false;
        if (byUid_[best->key][best->index]->closeForOthers(closablePhases(best->cost))) {
            closeForOthers(best->key, best->index);
            return true;
        }
    }
    return false;
}

bool ConnectionSlots::beginPrompt(HelperConnection &connection) {
    std::lock_guard guard(lock_);
    if (promptingOf(keyOf(connection.uid())) >= static_cast<std::size_t>(limits_.promptsPerUid)) return false;
    connection.promptOrder_.store(++order_);
    return connection.enter(Phase::prompting);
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

int ConnectionSlots::prompting(std::optional<uint32_t> uid) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(promptingOf(keyOf(uid)));
}

}  // namespace quillmoor::helper
