// Who may hold how many of the helper's connections at once. Every user but root gets a small share,
// and a few slots are root's alone, so no local user can fill the table and lock root out. A user here is
// whom the peer counts as (LoginUser): a login user's slice is one user, however many uids run in it. When
// the slots the other users share are all held, a newcomer gets one all the same, in this order: one whose
// client has hung up; an idle one already answered (of the user holding the most, the oldest first); for a
// newcomer whose request is in, one whose client has not sent its own in full; a new one or one whose
// request has not begun its work, of a user holding at least two more. A newcomer that has not spoken yet
// waits for its request without a slot (one per user), and then takes one as above. So connections kept
// open without a word cannot keep anyone out, nor push out one another or a client in the instant between
// its connecting and its request. A prompt (a request waiting for its user to authenticate) is never closed
// for someone else; prompts are capped per user and in all instead, below the slots the users share, so
// that those waiting never keep out a request that needs none. Past the cap only a new prompt is refused;
// what the authority grants without one is not.
// Connections at work are never closed. Thread-safe; the acceptor takes a slot, the connection's thread
// gives it back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "Helper/HelperReply.h"
#include "HelperConnection.h"

namespace quillmoor::helper {

struct ConnectionSlotLimits {
    int total;        // connections served at once
    int rootOnly;     // of those, the ones only root may take
    int perUser;      // the most one user other than root may hold
    int promptsPerUser = 1;  // of those, the ones that may wait for the user to authenticate
    int prompts = 1;         // connections of all users together that may wait so

    static ConnectionSlotLimits standard();
};

class ConnectionSlots {
public:
    enum class Refusal { full, userShareUsed };

    explicit ConnectionSlots(ConnectionSlotLimits limits);

    // What a client turned away for `why` is told, so that it connects again rather than take it for a failure.
    static core::HelperReply answerTo(Refusal why);

    // The new connection on `fd`, or why it is refused; `user` is whom the peer counts as (nullopt: unknown,
    // which shares one bucket with every other unknown peer). While every slot is held, a client that has
    // not sent its request yet may be let in without a slot (not seated), to be admitted once it has.
    std::variant<std::shared_ptr<HelperConnection>, Refusal> take(std::optional<uint32_t> user, int fd);
    // Seats a connection let in without a slot, now that its request has been read: it may take the slot of
    // one whose client has said nothing. Nothing when seated; else why not.
    std::optional<Refusal> admit(const std::shared_ptr<HelperConnection> &connection);
    // Before its descriptor is closed, so that nothing here can reach a descriptor number reused since.
    void give(const std::shared_ptr<HelperConnection> &connection);
    // `connection` (answering) starts waiting for its user to authenticate, unless its user already has
    // its share of prompts waiting, or all users together have theirs.
    HelperConnection::PromptStart beginPrompt(HelperConnection &connection);

    int held(std::optional<uint32_t> user) const;
    int prompting(std::optional<uint32_t> user) const;

private:
    std::optional<Refusal> seat(const std::shared_ptr<HelperConnection> &connection, bool spoken);
    // `spoken`: the newcomer's request is in, which lets it take the slot of one that has sent nothing.
    bool makeRoom(int64_t newcomer, bool spoken);
    void closeForOthers(int64_t key, std::size_t index);
    std::size_t promptingOf(int64_t key) const;
    std::size_t promptingInAll() const;

    ConnectionSlotLimits limits_;
    mutable std::mutex lock_;
    int active_ = 0;
    // Closed for someone else and not yet given back: their threads still end (at once, unless work or a
    // slow answer holds them); bounded, so that closing cannot pile up threads.
    int ending_ = 0;
    uint64_t order_ = 0;
    std::map<int64_t, std::vector<std::shared_ptr<HelperConnection>>> byUser_;
    // The users with a connection let in without a slot, to say what it wants.
    std::set<int64_t> unseated_;
};

}  // namespace quillmoor::helper
