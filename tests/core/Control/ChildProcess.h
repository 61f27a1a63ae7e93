// A forked child for control and sampling tests, with its identity as the engine would report it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ForkedChild.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::core::testing {

class ChildProcess {
public:
    // The child runs `body` and never returns from it.
    explicit ChildProcess(const std::function<void()> &body) : child_(body) {}

    pid_t pid() const { return child_.pid(); }

    // Boot time plus the start tick, in ms since 1970, and the tick itself: the identity the process
    // table holds.
    ProcessIdentity identity() const {
        std::istringstream procStat(readSmallFile("/proc/stat"));
        std::string line;
        uint64_t bootSeconds = 0;
        while (std::getline(procStat, line)) {
            if (line.rfind("btime ", 0) == 0) bootSeconds = std::stoull(line.substr(6));
        }
        return {pid(), bootSeconds * 1000 + startTicks() * 1000 / static_cast<uint64_t>(::sysconf(_SC_CLK_TCK)),
                startTicks()};
    }

    // The state letter of /proc/PID/stat once it is `wanted`, or whatever it is after two seconds.
    char waitForState(char wanted) const {
        char state = '?';
        for (int i = 0; i < 200; ++i) {
            state = this->state();
            if (state == wanted) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return state;
    }
    char state() const {
        const std::string fields = afterName();
        return fields.size() > 1 ? fields[1] : '?';
    }

    // Reaps the child; its wait status.
    int reap() { return child_.reap(); }

private:
    static std::string readSmallFile(const std::string &path) {
        std::string text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return text;
    }
    std::string afterName() const {
        const std::string text = readSmallFile("/proc/" + std::to_string(pid()) + "/stat");
        const auto close = text.rfind(')');
        return close == std::string::npos ? std::string() : text.substr(close + 1);
    }
    uint64_t startTicks() const {
        std::istringstream fields(afterName());
        std::string field;
        // State is field 3 of the line; the start time is field 22.
        for (int i = 3; i <= 22 && fields >> field; ++i) {
        }
        return std::stoull(field);
    }

    quillmoor::testing::ForkedChild child_;
};

inline void sleepForever() {
    for (;;) ::pause();
}

}  // namespace quillmoor::core::testing
