#include "ConnectionSlots.h"

#include <algorithm>
#include <tuple>

#include "Helper/HelperConstants.h"

namespace quillmoor::helper {
namespace {

using Phase = HelperConnection::Phase;

int64_t keyOf(std::optional<uint32_t> user) { return user ? static_cast<int64_t>(*user) : -1; }

// What closing a connection for a newcomer costs, least first: nothing (its client hung up); a reconnect
// (answered, and nothing sent since); a request its client has not sent yet, nor begun to, or only part
// of; a request sent but not yet read or not yet at work.
enum class Cost { hungUp, answeredIdle, silent, unused, answering };

HelperConnection::Phases closablePhases(Cost cost) {
    switch (cost) {
    case Cost::hungUp: return {Phase::idle, Phase::answering, Phase::prompting};
    case Cost::answeredIdle: return {Phase::idle};
    case Cost::silent: return {Phase::idle};
    case Cost::unused: return {Phase::idle};
    case Cost::answering: return {Phase::answering};
    }
    return {};
}

}  // namespace

ConnectionSlotLimits ConnectionSlotLimits::standard() {
    using C = core::HelperConstants;
    static_assert(C::maxPromptsWaiting + C::maxConnectionsPerUser <= C::maxConcurrentConnections - C::rootOnlyConnections,
                  "prompts that never give way must leave the users room for requests that need none");
    return {C::maxConcurrentConnections, C::rootOnlyConnections, C::maxConnectionsPerUser, C::maxPromptsPerUser,
            C::maxPromptsWaiting};
}

ConnectionSlots::ConnectionSlots(ConnectionSlotLimits limits) : limits_(limits) {}

core::HelperReply ConnectionSlots::answerTo(Refusal why) {
    return core::HelperReply::ofError(core::HelperProtocolErrorCode::busy, why == Refusal::userShareUsed
                                                                           ? QStringLiteral("too many connections from this user")
                                                                           : QStringLiteral("too many connections"));
}

std::optional<ConnectionSlots::Refusal> ConnectionSlots::seat(const std::shared_ptr<HelperConnection> &connection, bool spoken) {
    const bool root = connection->user() == std::optional<uint32_t>(0);
    const int64_t key = keyOf(connection->user());
    const auto mine = byUser_.find(key);
    if (!root && mine != byUser_.end() && mine->second.size() >= static_cast<std::size_t>(limits_.perUser)) {
        return Refusal::userShareUsed;
    }
    if (active_ >= (root ? limits_.total : limits_.total - limits_.rootOnly) && (root || !makeRoom(key, spoken))) {
        return Refusal::full;
    }
    byUser_[key].push_back(connection);
    ++active_;
    connection->seated_.store(true);
    return std::nullopt;
}

std::variant<std::shared_ptr<HelperConnection>, ConnectionSlots::Refusal> ConnectionSlots::take(std::optional<uint32_t> user,
                                                                                                int fd) {
    std::lock_guard guard(lock_);
    auto connection = std::make_shared<HelperConnection>(fd, user, this, ++order_);
    const bool spoken = connection->requestQueued();
    const auto refused = seat(connection, spoken);
    if (!refused) return connection;
    // Every slot is held, and this client has not said what it wants yet (it may be about to): it is let in
    // to say it, without a slot, one per user, as many in all as there are slots.
    const int64_t key = keyOf(user);
    if (*refused == Refusal::full && !spoken && key != 0 && unseated_.size() < static_cast<std::size_t>(limits_.total) &&
        unseated_.insert(key).second) {
        return connection;
    }
    return *refused;
}

std::optional<ConnectionSlots::Refusal> ConnectionSlots::admit(const std::shared_ptr<HelperConnection> &connection) {
    std::lock_guard guard(lock_);
    if (connection->seated()) return std::nullopt;
    const auto refused = seat(connection, true);
    // Refused, it stays listed until it is given back, so that its user has no second one meanwhile.
    if (!refused) unseated_.erase(keyOf(connection->user()));
    return refused;
}

void ConnectionSlots::closeForOthers(int64_t key, std::size_t index) {
    auto &connections = byUser_[key];
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    if (connections.empty()) byUser_.erase(key);
    --active_;
    ++ending_;
}

std::size_t ConnectionSlots::promptingOf(int64_t key) const {
    const auto it = byUser_.find(key);
    if (it == byUser_.end()) return 0;
    return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(),
                                                  [](const auto &c) { return c->phase() == Phase::prompting; }));
}

std::size_t ConnectionSlots::promptingInAll() const {
    std::size_t all = 0;
    for (const auto &[key, connections] : byUser_) all += promptingOf(key);
    return all;
}

bool ConnectionSlots::makeRoom(int64_t newcomer, bool spoken) {
    const auto mine = byUser_.find(newcomer);
    const std::size_t holds = mine == byUser_.end() ? 0 : mine->second.size();
    struct Candidate {
        Cost cost;
        std::size_t held;  // by its user
        uint64_t order;    // of the connection
        int64_t key;
        std::size_t index;
    };
    // Phases move under the serving threads: a pick whose phase changed before it could be closed is
    // looked at again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::optional<Candidate> best;
        for (const auto &[key, connections] : byUser_) {
            if (key == 0) continue;
            const std::size_t held = connections.size();
            for (std::size_t i = 0; i < held; ++i) {
                const HelperConnection &c = *connections[i];
                const Phase phase = c.phase();
                if (phase == Phase::working || phase == Phase::closed) continue;
                std::optional<Cost> cost;
                if (!c.clientStillThere()) {
                    cost = Cost::hungUp;  // anyone's, the newcomer's own included
                } else if (key == newcomer || phase == Phase::prompting) {
                    continue;
                } else if (phase == Phase::idle && !c.requestQueued()) {
                    // Waits for its client to speak: an answered one for anyone, one never answered only for a
                    // newcomer who has spoken, so that those who say nothing cannot push out each other, nor a
                    // client in the instant between its connecting and its request.
                    if (c.served()) {
                        cost = Cost::answeredIdle;
                    } else if (spoken) {
                        cost = Cost::silent;
                    }
                } else if ((phase == Phase::idle || phase == Phase::answering) && held >= holds + 2) {
                    cost = phase == Phase::idle ? Cost::unused : Cost::answering;
                }
                if (!cost) continue;
                const Candidate candidate{*cost, held, c.order(), key, i};
                // The cheapest, then of the user holding the most, then the oldest.
                if (!best || std::tie(candidate.cost, best->held, candidate.order) < std::tie(best->cost, candidate.held, best->order)) {
                    best = candidate;
                }
            }
        }
        if (!best) return false;
        // Closing asks a thread to end; those that still end are bounded, so that closing cannot pile them up.
        if (best->cost >= Cost::unused && ending_ >= limits_.total) return false;
        if (byUser_[best->key][best->index]->closeForOthers(closablePhases(best->cost))) {
            closeForOthers(best->key, best->index);
            return true;
        }
    }
    return false;
}

HelperConnection::PromptStart ConnectionSlots::beginPrompt(HelperConnection &connection) {
    using PromptStart = HelperConnection::PromptStart;
    std::lock_guard guard(lock_);
    const int64_t key = keyOf(connection.user());
    if (promptingOf(key) >= static_cast<std::size_t>(limits_.promptsPerUser)) return PromptStart::userWaits;
    if (promptingInAll() >= static_cast<std::size_t>(limits_.prompts)) return PromptStart::allWaiting;
    return connection.enter(Phase::prompting) ? PromptStart::started : PromptStart::closed;
}

void ConnectionSlots::give(const std::shared_ptr<HelperConnection> &connection) {
    std::lock_guard guard(lock_);
    const int64_t key = keyOf(connection->user());
    if (!connection->seated()) {
        unseated_.erase(key);
        return;
    }
    const auto it = byUser_.find(key);
    if (it != byUser_.end()) {
        auto &connections = it->second;
        if (const auto found = std::find(connections.begin(), connections.end(), connection); found != connections.end()) {
            connections.erase(found);
            if (connections.empty()) byUser_.erase(it);
            --active_;
            return;
        }
    }
    --ending_;  // it was closed for someone else and left the table then
}

int ConnectionSlots::held(std::optional<uint32_t> user) const {
    std::lock_guard guard(lock_);
    const auto it = byUser_.find(keyOf(user));
    return it == byUser_.end() ? 0 : static_cast<int>(it->second.size());
}

int ConnectionSlots::prompting(std::optional<uint32_t> user) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(promptingOf(keyOf(user)));
}

}  // namespace quillmoor::helper
