// What /proc says a test's own process is doing: its state letter, and a wait until it shows one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace quillmoor::testing {

// 'R', 'S', 'D', 'T', 'Z', …; '?' when /proc shows no such process.
inline char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Looks up to `tries` times, 10 ms apart, until `pid` shows `wanted` (a bound for a process that never gets
// there, not a pace); the state seen last.
inline char waitForProcessState(pid_t pid, char wanted, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (processState(pid) == wanted) return wanted;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return processState(pid);
}

}  // namespace quillmoor::testing
