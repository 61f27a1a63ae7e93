#include "ConnectionSlots.h"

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

std::optional<ConnectionSlots::Refusal> ConnectionSlots::take(std::optional<uint32_t> uid) {
    std::lock_guard guard(lock_);
    const bool root = uid && *uid == 0;
    if (active_ >= (root ? limits_.total : limits_.total - limits_.rootOnly)) {
        return Refusal::full;
    }
    int &held = byUid_[keyOf(uid)];
    if (!root && held >= limits_.perUid) {
        if (held == 0) byUid_.erase(keyOf(uid));
        return Refusal::uidShareUsed;
    }
    ++held;
    ++active_;
    return std::nullopt;
}

void ConnectionSlots::give(std::optional<uint32_t> uid) {
    std::lock_guard guard(lock_);
    const auto it = byUid_.find(keyOf(uid));
    if (it == byUid_.end()) return;
    if (--it->second <= 0) byUid_.erase(it);
    --active_;
}

}  // namespace quillmoor::helper
