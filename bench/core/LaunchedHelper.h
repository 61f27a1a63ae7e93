// The real helper for the benchmarks that load it: its test variant started on a listening socket of ours
// as systemd starts it, and clients that time a ping from connect to answer, in this process or in a
// child that became another user (or entered a network namespace of its own) first.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ForkedChild.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperFrameIO.h"
#include "Helper/HelperReply.h"
#include "Helper/HelperRequest.h"
#include "TestPaths.h"
#include "UnixListener.h"

namespace quillmoor::bench {

inline std::string pingFrame() {
    core::HelperRequest ping;
    ping.operation = core::HelperOperation::ping;
    return core::HelperFrameIO::encode(ping.encode());
}

// Seconds from connect to a ping's answer; negative (-seconds - 1) when it was not answered with a result
// (within `patience` of its sending).
inline double timedPing(const std::string &path, std::chrono::milliseconds patience = std::chrono::minutes(2)) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const int fd = testing::connectUnix(path);
    if (fd < 0) return -1;
    const std::string frame = pingFrame();
    bool served = false;
    if (::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
        const core::FrameRead read = core::HelperFrameIO::read(fd, core::HelperConstants::maxReplyBytes, patience);
        const auto reply = read.status == core::FrameReadStatus::ok ? core::HelperReply::decode(read.payload) : std::nullopt;
        served = reply && !reply->error;
    }
    ::close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return served ? seconds : -seconds - 1;
}

// A child process of its own that pings on each request and answers with the time (as timedPing gives
// it). `become` runs in the child first (to change its user, say); the child ends when it returns false.
class Pinger {
public:
    Pinger(const std::function<bool()> &become, const std::string &path) {
        int ask[2], answer[2];
        if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return;
        child_ = std::make_unique<testing::ForkedChild>([&] {
            if (!become()) ::_exit(2);
            char byte = 0;
            while (::read(ask[0], &byte, 1) == 1) {
                const double seconds = timedPing(path);
                if (::write(answer[1], &seconds, sizeof seconds) != sizeof seconds) ::_exit(3);
            }
        });
        ::close(ask[0]);
        ::close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~Pinger() {
        if (ask_ >= 0) ::close(ask_);
        if (answer_ >= 0) ::close(answer_);
    }
    Pinger(const Pinger &) = delete;
    Pinger &operator=(const Pinger &) = delete;
    double ping() {
        double seconds = -1;
        const char byte = 'p';
        if (::write(ask_, &byte, 1) != 1 || ::read(answer_, &seconds, sizeof seconds) != sizeof seconds) return -1;
        return seconds;
    }

private:
    std::unique_ptr<testing::ForkedChild> child_;
    int ask_ = -1;
    int answer_ = -1;
};

// The helper's test variant, handed a listening socket of `backlog` as systemd hands it to a unit with
// NonBlocking=yes (one that does not block), with `environment` (NAME=VALUE) beside its own.
class LaunchedHelper {
public:
    LaunchedHelper(int backlog, std::vector<std::string> environment) : listener_(backlog, SOCK_NONBLOCK) {
        const char *binary = testing::helperTestbuildBinary();
        if (listener_.fd() < 0 || binary == nullptr) return;
        environment.push_back("PATH=/usr/bin:/bin");
        environment.push_back("LC_ALL=C.UTF-8");
        child_ = std::make_unique<testing::ForkedChild>([&] {
            // Where it is 3 already, dup2 leaves it to be closed on exec.
            if (::dup2(listener_.fd(), 3) != 3 || ::fcntl(3, F_SETFD, 0) != 0) ::_exit(126);
            const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(quiet, 2);
            char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                            const_cast<char *>("LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\""), const_cast<char *>(binary), nullptr};
            std::vector<char *> envp;
            for (std::string &entry : environment) envp.push_back(entry.data());
            envp.push_back(nullptr);
            ::execve("/bin/sh", argv, envp.data());
            ::_exit(127);
        });
    }
    const std::string &path() const { return listener_.path(); }
    int listenFd() const { return listener_.fd(); }
    bool started() const { return child_ != nullptr; }
    // Waits until the helper answers a ping of this process's; false when it does not within ten seconds.
    bool answers() const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (timedPing(path(), std::chrono::milliseconds(100)) >= 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    testing::UnixListener listener_;
    std::unique_ptr<testing::ForkedChild> child_;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace quillmoor::bench
