// What /proc says a test's own processes and their threads are doing: state letters, a wait until one
// shows, whether threads rest, and the CPU time a process has used.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::testing {

// The state letter of a `stat` file of /proc; '?' when there is none.
inline char stateIn(const std::string &statPath) {
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// 'R', 'S', 'D', 'T', 'Z', …; '?' when /proc shows no such process.
inline char processState(pid_t pid) { return stateIn("/proc/" + std::to_string(pid) + "/stat"); }

// The same of thread `tid` of process `pid`.
inline char threadState(pid_t pid, pid_t tid) {
    return stateIn("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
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

// How often thread `tid` of process `pid` has given up the processor to wait (woken each time after);
// -1 when /proc does not say.
inline long voluntarySwitches(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// The threads of process `pid`.
inline std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> tids;
    DIR *tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) return tids;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
    }
    ::closedir(tasks);
    return tids;
}

// Whether thread `tid` of process `pid` is seen asleep and is still asleep after `pause`, not woken
// meanwhile: looked at up to `tries` times (a bound for a thread that never rests, not a pace). A thread that
// spins is never seen asleep; one woken more often than `pause` is never seen resting through it.
inline bool seenResting(pid_t pid, pid_t tid, std::chrono::milliseconds pause, int tries) {
    for (int i = 0; i < tries; ++i) {
        const long before = voluntarySwitches(pid, tid);
        if (threadState(pid, tid) == 'S') {
            std::this_thread::sleep_for(pause);
            if (threadState(pid, tid) == 'S' && voluntarySwitches(pid, tid) == before && before >= 0) return true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return false;
}

// Whether every thread of process `pid` is seen asleep at one look, looked at up to `tries` times 10 ms
// apart (a bound for a process that never rests, not a pace): one thread that spins, and it never is.
inline bool seenAllAsleep(pid_t pid, int tries) {
    for (int i = 0; i < tries; ++i) {
        const std::vector<pid_t> tids = threadsOf(pid);
        bool asleep = !tids.empty();
        for (const pid_t tid : tids) asleep = asleep && threadState(pid, tid) == 'S';
        if (asleep) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The processor time process `pid` has used, its threads' together, in clock ticks; -1 when /proc does
// not say.
inline long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state, then utime and stime as the 12th and 13th fields.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stol(field);
    }
    return fields ? ticks : -1;
}

}  // namespace quillmoor::testing
