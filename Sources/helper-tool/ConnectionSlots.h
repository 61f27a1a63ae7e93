// Who may hold how many of the helper's connections at once. Every uid but root gets a small share,
// and a few slots are root's alone, so no local user can fill the table and lock root (or anyone
// else) out. Thread-safe; the acceptor takes a slot, the connection's thread gives it back.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace quillmoor::helper {

struct ConnectionSlotLimits {
    int total;        // connections served at once
    int rootOnly;     // of those, the ones only root may take
    int perUid;       // the most one uid other than root may hold

    static ConnectionSlotLimits standard();
};

class ConnectionSlots {
public:
    enum class Refusal { full, uidShareUsed };

    explicit ConnectionSlots(ConnectionSlotLimits limits);

    // Nothing when the slot is taken; `uid` is the kernel's word for the peer (nullopt: unknown,
    // which shares one bucket with every other unknown peer).
    std::optional<Refusal> take(std::optional<uint32_t> uid);
    void give(std::optional<uint32_t> uid);

private:
    ConnectionSlotLimits limits_;
    std::mutex lock_;
    int active_ = 0;
    std::map<int64_t, int> byUid_;
};

}  // namespace quillmoor::helper
