// Stops every thread of one process under ptrace (PTRACE_SEIZE + PTRACE_INTERRUPT), unwinds each stack
// with libdwfl, and lets the threads run again; the threads are detached when the sampler ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Dwfl;

namespace quillmoor::sample {

class CallTree;

class StackSampler {
public:
    explicit StackSampler(int32_t pid) : pid_(pid) {}
    ~StackSampler();
    StackSampler(const StackSampler &) = delete;
    StackSampler &operator=(const StackSampler &) = delete;

    // Seizes the threads and loads the process's modules. 0 or the errno of the refusal.
    int attach();
    // One sample of every thread into `tree`; false once the process is gone.
    bool sampleOnce(CallTree &tree);
    std::string processName() const;

private:
    enum class StopKind { interrupted, groupStop, gone };
    void seizeNewThreads();
    StopKind stop(int32_t tid);
    void resume(int32_t tid, StopKind kind);
    std::vector<std::string> unwind(int32_t tid);
    std::string describe(uint64_t pc, bool activation);

    int32_t pid_;
    Dwfl *dwfl_ = nullptr;
    std::map<int32_t, bool> threads_;  // tid -> seized
};

}  // namespace quillmoor::sample
