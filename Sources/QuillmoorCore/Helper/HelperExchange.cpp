/*
 * Sends one request to the helper over a Unix stream socket and waits for its reply. run connects,
 * checks the uid that serves the socket, and only then hands the descriptor to over, which writes
 * the request and reads frames until one is something other than an accepted waiting notice. The
 * time left is passed from step to step, so connecting, writing and reading share one limit, which
 * such a notice can extend. Failures come back as text in the result.
 */
#include "Helper/HelperExchange.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Support/SystemErrorText.h"

namespace quillmoor::core {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left counts as 1 ms and not as expired. The floor of zero matters because
// poll takes a negative timeout as "wait forever".
std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

// Owns the descriptor, so each early return in run closes it; copying is disabled because two
// owners would close the same number twice. It is opened non-blocking so that connect cannot hold
// the thread past the deadline.
class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// 0 once connected, else the errno that stopped it (ETIMEDOUT when the deadline passed).
int connectBefore(int fd, const std::string &path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too, hence >=: with the 108-byte sun_path of Linux the longest
    // accepted path has 107 bytes.
    if (path.size() >= sizeof(address.sun_path)) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) return 0;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN) {
            // The listener's backlog is full: try again shortly, as long as the deadline allows.
            if (leftUntil(deadline).count() == 0) return ETIMEDOUT;
            // Sleeps 10 ms or whatever is left, if that is less, so the pause does not run past
            // the deadline.
            std::this_thread::sleep_for(std::min(leftUntil(deadline), std::chrono::milliseconds(10)));
            continue;
        }
        // An attempt still in progress is not a failure: the socket turns writable when the
        // attempt ends, whichever way it ended.
        if (error != EINPROGRESS) return error;
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, static_cast<int>(leftUntil(deadline).count()));
        if (n == 0) return ETIMEDOUT;
        if (n < 0) return errno;
        int soError = 0;
        socklen_t length = sizeof soError;
        // Being writable does not mean connected. SO_ERROR holds the outcome, 0 for success, which
        // is also this function's own success value.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) return errno;
        return soError;
    }
}

}  // namespace

// Asks the kernel, not the peer, for the uid: on the connecting side SO_PEERCRED gives the
// credentials recorded when the server called listen. Credentials that cannot be read count as
// untrusted, and an empty list refuses everyone.
std::optional<QString> HelperExchange::untrustedServer(int fd, const std::vector<uint32_t> &trusted) {
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred)) {
        return QStringLiteral("helper not reachable: its credentials cannot be read");
    }
    if (std::find(trusted.begin(), trusted.end(), cred.uid) != trusted.end()) return std::nullopt;
    return QStringLiteral("helper not trusted: its socket is served by uid %1").arg(cred.uid);
}

HelperExchangeResult HelperExchange::run(const std::string &socketPath, const HelperRequest &request,
                                         std::chrono::milliseconds timeout, const HelperExchangeOptions &options) {
    // Fixed once for the whole call: with a timeout of 5000 ms and 1200 ms spent connecting, over
    // gets 3800 ms.
    const Clock::time_point deadline = Clock::now() + timeout;
    Socket socket;
    if (socket.fd() < 0) return {std::nullopt, QStringLiteral("helper not reachable: %1").arg(systemErrorText(errno))};
    if (const int error = connectBefore(socket.fd(), socketPath, deadline); error != 0) {
        return {std::nullopt, error == ETIMEDOUT ? QStringLiteral("the helper did not accept the connection in time")
                                                 : QStringLiteral("helper not reachable: %1").arg(systemErrorText(error))};
    }
    // Checked before a byte is sent: whoever made the socket must not learn what we ask, nor answer it.
    if (auto untrusted = untrustedServer(socket.fd(), options.trustedServerUids)) return {std::nullopt, *untrusted};
    // The flag in the copy follows the callback, whatever the caller had set: over accepts a
    // waiting notice only for a request that announced it.
    HelperRequest announced = request;
    announced.announceAuthorization = static_cast<bool>(options.authorizing);
    return over(socket.fd(), announced, leftUntil(deadline), options.authorizing);
}

// Leaves fd open for its owner. Each pass of the loop reads one frame against the current deadline
// and either returns or, after a waiting notice, goes round for the next.
HelperExchangeResult HelperExchange::over(int fd, const HelperRequest &request, std::chrono::milliseconds timeout,
                                          const std::function<void()> &authorizing) {
    Clock::time_point deadline = Clock::now() + timeout;
    if (const int error = HelperFrameIO::write(fd, request.encode(), leftUntil(deadline)); error == ETIMEDOUT) {
        return {std::nullopt, QStringLiteral("the helper did not take the request in time")};
    }
    bool waited = false;
    // A helper that turns a connection away (too many at once) answers and closes without reading, which
    // fails the write: its answer is read all the same.
    for (;;) {
        const FrameRead frame = HelperFrameIO::read(fd, HelperConstants::maxReplyBytes, leftUntil(deadline));
        HelperExchangeResult failed{std::nullopt, {}, waited};
        switch (frame.status) {
        case FrameReadStatus::ok: break;
        case FrameReadStatus::timedOut: failed.failure = QStringLiteral("the helper did not answer in time"); return failed;
        case FrameReadStatus::closed:
        case FrameReadStatus::truncated: failed.failure = QStringLiteral("the helper closed the connection"); return failed;
        case FrameReadStatus::tooLarge:
        case FrameReadStatus::failed: failed.failure = QStringLiteral("invalid helper response"); return failed;
        }
        // The notice can lengthen the wait but not shorten it, and is capped. With 3 s left, a
        // waitMs of 120000 moves the deadline to two minutes from now, while 3600000 is cut to
        // 900000, fifteen minutes. Without the announcement the frame goes to the reply decoder
        // like any other.
        if (const auto notice = HelperAuthorizationNotice::decode(frame.payload); notice && request.announceAuthorization) {
            // The user is being asked: wait as long as the helper may take, not as long as a quick answer.
            deadline = std::max(deadline, Clock::now() + std::min(maxAuthorizationWait, std::chrono::milliseconds(notice->waitMs)));
            // Called for the first notice only, however many follow. It runs on this thread, so
            // the time it takes comes out of the wait.
            if (!waited && authorizing) authorizing();
            waited = true;
            continue;
        }
        auto reply = HelperReply::decode(frame.payload);
        if (!reply) return {std::nullopt, QStringLiteral("invalid helper response"), waited};
        return {std::move(reply), {}, waited};
    }
}

}  // namespace quillmoor::core
