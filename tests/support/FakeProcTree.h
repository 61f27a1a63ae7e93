// Builds small fake /proc trees in a temporary folder for tests of everything that reads /proc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::testing {

// One process as the files of /proc/PID describe it. Times are in clock ticks, memory in pages.
struct FakeProcess {
    int32_t pid = 0;
    int32_t ppid = 1;
    char state = 'S';
    std::string comm = "proc";
    uint32_t uid = 1000;
    uint64_t starttimeTicks = 100;
    uint64_t utimeTicks = 0;
    uint64_t stimeTicks = 0;
    int64_t priority = 20;
    int64_t nice = 0;
    int64_t threads = 1;
    uint64_t vsizeBytes = 4096u * 100u;
    uint64_t rssPages = 10;
    std::optional<uint64_t> schedstatRuntimeNs;  // absent: no schedstat file
    uint64_t schedstatTurns = 0;                 // times given a processor; 0 as where that is not counted
    std::vector<std::string> argv;               // written NUL-separated to cmdline
    std::optional<std::string> exe;              // symlink target; absent: no link (unreadable)
    uint64_t minorFaults = 0;
    uint64_t majorFaults = 0;
    uint32_t flags = 4194304;               // stat field 9 (PF_* bits)
    std::optional<int32_t> tgid;            // status Tgid; absent: the pid itself
};

class FakeProcTree {
public:
    FakeProcTree();
    ~FakeProcTree();
    FakeProcTree(const FakeProcTree &) = delete;
    FakeProcTree &operator=(const FakeProcTree &) = delete;

    const std::string &root() const { return root_; }

    void setBootTime(uint64_t btimeSeconds);
    // Writes (or rewrites) stat, status, statm, comm, cmdline, schedstat and the exe link.
    void addProcess(const FakeProcess &process);
    // Removes the process's folder (see remove).
    void removeProcess(int32_t pid);

    // Raw access for cases the builder does not cover (a truncated stat, an fdinfo file, a task folder).
    void writeFile(const std::string &relative, const std::string &content);
    void symlink(const std::string &relative, const std::string &target);
    // Empties the files before removing them: as with the kernel, a descriptor kept open on a file of
    // an ended process or a closed descriptor then reads nothing rather than its last state.
    void remove(const std::string &relative);

    static std::string statLine(const FakeProcess &process);
    static std::string statusText(const FakeProcess &process);

private:
    std::string root_;
};

// A temporary folder removed with everything in it at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Writes `folder`/`name`: a 64-byte little-endian ELF64 header for `machine`, the rest zero. Returns its path.
std::string writeElfFile(const std::string &folder, const std::string &name, uint16_t machine);

}  // namespace quillmoor::testing
