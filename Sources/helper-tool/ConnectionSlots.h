// Who may hold how many of the helper's connections at once. Every uid but root gets a small share,
// and a few slots are root's alone, so no local user can fill the table and lock root out. When the
// slots the other users share are all held, a newcomer gets one all the same, in this order: one whose
// client has hung up; an idle one that has already been answered, of the uid holding the most, if that
// uid holds more than the newcomer; a new one or one whose request has not begun its work, of a uid
// holding at least two more; and, for a newcomer with no prompt of its own waiting, the oldest prompt of
// the uid with the most prompts waiting, if it holds more than the newcomer (its check is cancelled).
// So uids that only hold connections open, or keep prompts nobody answers, cannot keep anyone else out,
// and a user whose single request waits (for a password, say) is pushed out only for one who has none
// waiting. A uid has at most a few prompts waiting at once. Connections at work are never closed.
// Thread-safe; the acceptor takes a slot, the connection's thread gives it back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "HelperConnection.h"

namespace quillmoor::helper {

struct ConnectionSlotLimits {
    int total;        // connections served at once
    int rootOnly;     // of those, the ones only root may take
    int perUid;       // the most one uid other than root may hold
    int promptsPerUid = 1;  // of those, the ones that may wait for the user to authenticate

    static ConnectionSlotLimits standard();
};

class ConnectionSlots {
public:
    enum class Refusal { full, uidShareUsed };

    explicit ConnectionSlots(ConnectionSlotLimits limits);

    // The new connection on `fd`, or why it is refused; `uid` is the kernel's word for the peer (nullopt:
    // unknown, which shares one bucket with every other unknown peer).
    std::variant<std::shared_ptr<HelperConnection>, Refusal> take(std::optional<uint32_t> uid, int fd);
    // Before its descriptor is closed, so that nothing here can reach a descriptor number reused since.
    void give(const std::shared_ptr<HelperConnection> &connection);
    // `connection` (answering) starts waiting for its user to authenticate, unless its uid already has
    // its share of prompts waiting.
    bool beginPrompt(HelperConnection &connection);

    int held(std::optional<uint32_t> uid) const;
    int prompting(std::optional<uint32_t> uid) const;

private:
    bool makeRoom(int64_t newcomer);
    void closeForOthers(int64_t key, std::size_t index);
    std::size_t promptingOf(int64_t key) const;

    ConnectionSlotLimits limits_;
    mutable std::mutex lock_;
    int active_ = 0;
    // Closed for someone else and not yet given back: their threads still end (at once, unless work or a
    // slow answer holds them); bounded, so that closing cannot pile up threads.
    int ending_ = 0;
    uint64_t order_ = 0;
    std::map<int64_t, std::vector<std::shared_ptr<HelperConnection>>> byUid_;
};

}  // namespace quillmoor::helper
