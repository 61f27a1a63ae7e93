// Connections of a slot table over socket pairs, as the acceptor's would be: the table holds the server
// ends, the test the client ends, to speak or hang up with.
#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ConnectionSlots.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "HelperTestSupport.h"

namespace quillmoor::helpertest {

class SlotTableClients {
public:
    using Connection = std::shared_ptr<helper::HelperConnection>;
    enum class Sends { request, part, nothing };

    explicit SlotTableClients(helper::ConnectionSlots &table) : table_(table) {}
    ~SlotTableClients() {
        for (int fd : fds_) ::close(fd);
        for (const auto &[connection, fd] : clientEnds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    // A connection of `uid` whose client sends a whole request, part of one, or nothing; none when refused.
    Connection take(uint32_t uid, Sends sends = Sends::request) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
        fds_.push_back(pair[0]);
        const std::string frame = request();
        const std::size_t size = sends == Sends::request ? frame.size() : sends == Sends::part ? frame.size() - 1 : 0;
        if (size > 0 && ::write(pair[1], frame.data(), size) != static_cast<ssize_t>(size)) std::abort();
        auto taken = table_.take(uid, pair[0]);
        auto *connection = std::get_if<Connection>(&taken);
        if (connection == nullptr) {
            ::close(pair[1]);
            return nullptr;
        }
        clientEnds_[*connection] = pair[1];
        return *connection;
    }
    // The client of a connection that said nothing sends its request now.
    void speak(const Connection &connection) {
        const std::string frame = request();
        if (::write(clientEnds_[connection], frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) std::abort();
    }
    // The serving thread reads the request that waits.
    static void read(const Connection &connection) {
        const auto frame = core::HelperFrameIO::read(connection->fd(), core::HelperConstants::maxRequestBytes, std::chrono::seconds(10));
        if (frame.status != core::FrameReadStatus::ok) std::abort();
    }
    void hangUp(const Connection &connection) { ::close(std::exchange(clientEnds_[connection], -1)); }
    // Whether the client of a connection closed for someone else finds it was told it is busy before the end.
    bool toldBusy(const Connection &connection) {
        const auto frame = core::HelperFrameIO::read(clientEnds_[connection], core::HelperConstants::maxReplyBytes, std::chrono::seconds(10));
        const auto reply = frame.status == core::FrameReadStatus::ok ? core::HelperReply::decode(frame.payload) : std::nullopt;
        return reply && reply->error && reply->error->code == core::HelperProtocolErrorCode::busy;
    }

private:
    static std::string request() { return core::HelperFrameIO::encode(requestFor(core::HelperOperation::ping, 0, 0).encode()); }

    helper::ConnectionSlots &table_;
    std::vector<int> fds_;
    std::map<Connection, int> clientEnds_;
};

}  // namespace quillmoor::helpertest
