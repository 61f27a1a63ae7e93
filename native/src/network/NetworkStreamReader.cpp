/*
 * Runs a thread that waits on the tool's output and on an eventfd together, cuts the bytes into
 * lines and feeds them to a parser that only this thread touches. The newest sample and the line
 * counts are left under mutex_ for other threads to fetch. The destructor signals the eventfd
 * before joining, because the poll has no timeout and a quiet tool would otherwise keep the thread
 * blocked.
 */
#include "network/NetworkStreamReader.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>

#include "network/NetstatStreamParser.h"

namespace quillmoor::native {

namespace {
constexpr size_t kReadBuffer = 8192;
// A line longer than this is garbage; dropping it keeps a runaway tool from growing our memory.
constexpr size_t kMaxLine = 64 * 1024;
}  // namespace

NetworkStreamReader::NetworkStreamReader(int fd, const Clock &clock)
    : fd_(fd), clock_(clock), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without a way to wake it the thread could not be stopped: report the stream as ended instead.
    if (!wake_.valid()) {
        progress_.ended = true;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

NetworkStreamReader::~NetworkStreamReader() {
    if (!thread_.joinable()) {
        return;
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

std::optional<NetworkSample> NetworkStreamReader::takeLatest() {
    std::lock_guard lock(mutex_);
    // Moving from an optional leaves it engaged, so without the reset below the next call would
    // return a hollow sample instead of none.
    std::optional<NetworkSample> sample = std::move(latest_);
    latest_.reset();
    return sample;
}

NetworkStreamReader::Progress NetworkStreamReader::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

void NetworkStreamReader::publish(std::optional<NetworkSample> sample) {
    // Most lines complete no block, and their empty result must not wipe a sample still waiting to
    // be taken.
    if (sample) {
        std::lock_guard lock(mutex_);
        latest_ = std::move(sample);
    }
}

void NetworkStreamReader::run() {
    NetstatStreamParser parser;
    std::string line;
    bool overlong = false;
    char buffer[kReadBuffer];

    auto handleLine = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        std::optional<NetworkSample> completed;
        NetstatStreamParser::LineKind kind = parser.feed(text, wallMillis(clock_), completed);
        // Must come before the lock below: publish() takes mutex_ itself, and it is not recursive.
        publish(std::move(completed));
        std::lock_guard lock(mutex_);
        switch (kind) {
            case NetstatStreamParser::LineKind::header: ++progress_.headers; break;
            case NetstatStreamParser::LineKind::row: ++progress_.rows; break;
            case NetstatStreamParser::LineKind::rejected: ++progress_.rejected; break;
            case NetstatStreamParser::LineKind::empty: break;
        }
    };

    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before reading, so a stop request wins even when output is waiting.
        if (fds[1].revents != 0) {
            break;  // asked to stop: what is half read is thrown away with the stream
        }
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        if (n == 0) {
            if (!line.empty() && !overlong) {
                handleLine(line);
            }
            break;
        }
        std::string_view chunk(buffer, static_cast<size_t>(n));
        while (!chunk.empty()) {
            size_t newline = chunk.find('\n');
            std::string_view part = chunk.substr(0, newline);
            if (!overlong) {
                // line holds what earlier reads left unfinished. With 60000 bytes held and 8192
                // more without a newline, 68192 passes the limit of 65536, so the text is dropped
                // and the rest skipped up to the next newline.
                if (line.size() + part.size() > kMaxLine) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(part);
                }
            }
            if (newline == std::string_view::npos) {
                break;
            }
            chunk.remove_prefix(newline + 1);
            if (overlong) {
                // Counted once, when the newline ends the over-long line, however many reads it
                // spanned.
                std::lock_guard lock(mutex_);
                ++progress_.rejected;
            } else {
                handleLine(line);
            }
            line.clear();
            overlong = false;
        }
    }
    // The last block has no header after it to close it, so its rows are published here, before
    // ended tells others that the stream is over.
    publish(parser.finalize());
    std::lock_guard lock(mutex_);
    progress_.ended = true;
}

}  // namespace quillmoor::native
