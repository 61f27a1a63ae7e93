/*
 * Takes stack samples of a running process by briefly stopping one thread at a time. attach must
 * succeed first: it seizes the threads and gives libdwfl the process's modules. Each sampleOnce
 * call then picks up new threads and takes every seized one through stop, unwind and resume,
 * adding the named frames to the caller's tree. The map of thread ids is the shared state: a false
 * entry marks a thread that could not be seized or has gone, and both the sampling loop and the
 * destructor pass over it.
 */
#include "StackSampler.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CallTree.h"

namespace quillmoor::sample {
namespace {

// Unwinding starts at the innermost frame, so a stack deeper than this loses its outermost
// callers.
constexpr int kMaxFrames = 256;

// libdwfl takes the address of this pointer; while it is null, the library's default debuginfo
// search path applies.
char *gDebuginfoPath = nullptr;
const Dwfl_Callbacks kCallbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &gDebuginfoPath};

std::vector<int32_t> listThreads(int32_t pid) {
    std::vector<int32_t> tids;
    const std::string path = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(path.c_str());
    if (dir == nullptr) return tids;
    while (dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        // The entries "." and ".." contain no digits, so strtol consumes nothing and they are
        // dropped here.
        if (end != entry->d_name && *end == '\0' && tid > 0) tids.push_back(static_cast<int32_t>(tid));
    }
    ::closedir(dir);
    return tids;
}

std::string demangled(const char *name) {
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as a plain C function, gives a non-zero status
    // and is kept as it is.
    std::string out = status == 0 && plain != nullptr ? plain : name;
    std::free(plain);
    return out;
}

bool isGroupStopSignal(int signal) {
    return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

}  // namespace

StackSampler::~StackSampler() {
    // Every thread is running (or in its own group-stop) between samples: stop each once more so it
    // can be detached, and detach it.
    for (auto &[tid, seized] : threads_) {
        if (!seized) continue;
        if (stop(tid) != StopKind::gone) ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    if (dwfl_ != nullptr) dwfl_end(dwfl_);
}

int StackSampler::attach() {
    // The main thread decides: when it cannot be traced, nothing can.
    if (::ptrace(PTRACE_SEIZE, pid_, nullptr, nullptr) != 0) return errno;
    threads_[pid_] = true;
    seizeNewThreads();
    // From here on threads are already seized, so an early return relies on the destructor to
    // detach them and to end the libdwfl session.
    dwfl_ = dwfl_begin(&kCallbacks);
    if (dwfl_ == nullptr) return ENOMEM;
    if (dwfl_linux_proc_report(dwfl_, pid_) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0) return ESRCH;
    // Registers and memory are read through our own ptrace stops.
    if (dwfl_linux_proc_attach(dwfl_, pid_, true) != 0) return ESRCH;
    return 0;
}

void StackSampler::seizeNewThreads() {
    for (int32_t tid : listThreads(pid_)) {
        if (threads_.count(tid) == 0) {
            // A refusal is stored too, so the thread is not tried again at each sample.
            threads_[tid] = ::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
        }
    }
}

StackSampler::StopKind StackSampler::stop(int32_t tid) {
    if (::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) return StopKind::gone;
    for (;;) {
        int status = 0;
        // __WALL is needed because threads made by clone may not report to the tracer through
        // SIGCHLD, and a plain waitpid would not wait for those.
        if (::waitpid(tid, &status, __WALL) != tid) {
            if (errno == EINTR) continue;
            return StopKind::gone;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) return StopKind::gone;
        if (!WIFSTOPPED(status)) continue;
        // For a seized thread this event covers both our interrupt and a group-stop; only the stop
        // signal tells them apart, and resume needs to know which it was.
        if ((status >> 16) == PTRACE_EVENT_STOP) {
            return isGroupStopSignal(WSTOPSIG(status)) ? StopKind::groupStop : StopKind::interrupted;
        }
        // A signal on its way to the thread: hand it on; our interrupt stays pending.
        ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(WSTOPSIG(status))));
    }
}

void StackSampler::resume(int32_t tid, StopKind kind) {
    // A thread in the user's own group-stop stays stopped.
    ::ptrace(kind == StopKind::groupStop ? PTRACE_LISTEN : PTRACE_CONT, tid, nullptr, nullptr);
}

std::string StackSampler::describe(uint64_t pc, bool activation) {
    // A return address points after its call: look the call itself up.
    const uint64_t lookup = activation || pc == 0 ? pc : pc - 1;
    Dwfl_Module *module = dwfl_addrmodule(dwfl_, lookup);
    if (module == nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(pc));
        return buffer;
    }
    Dwarf_Addr start = 0;
    const char *moduleName = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::string base = moduleName != nullptr ? moduleName : "?";
    if (const auto slash = base.rfind('/'); slash != std::string::npos) base = base.substr(slash + 1);
    // The nearest symbol is looked up with the adjusted address, so a call that ends its function
    // is not credited to the function after it.
    const char *symbol = dwfl_module_addrname(module, lookup);
    if (symbol == nullptr) {
        char buffer[48];
        // The offset is relative to the module's start: a lookup of 0x401234 in a module starting
        // at 0x400000 prints 0x1234.
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(lookup - start));
        return "??? + " + std::string(buffer) + "  (in " + base + ")";
    }
    return demangled(symbol) + "  (in " + base + ")";
}

std::vector<std::string> StackSampler::unwind(int32_t tid) {
    struct Walk {
        StackSampler *self;
        std::vector<std::string> frames;
    } walk{this, {}};
    // The result is ignored on purpose of keeping partial stacks: whatever was collected before an
    // error or the frame limit is still returned.
    dwfl_getthread_frames(
        dwfl_, tid,
        [](Dwfl_Frame *frame, void *arg) -> int {
            auto *w = static_cast<Walk *>(arg);
            Dwarf_Addr pc = 0;
            bool activation = false;
            if (!dwfl_frame_pc(frame, &pc, &activation) || static_cast<int>(w->frames.size()) >= kMaxFrames) {
                return DWARF_CB_ABORT;
            }
            w->frames.push_back(w->self->describe(pc, activation));
            return DWARF_CB_OK;
        },
        &walk);
    // Innermost first as unwound; the tree reads from the outermost caller.
    return {walk.frames.rbegin(), walk.frames.rend()};
}

bool StackSampler::sampleOnce(CallTree &tree) {
    seizeNewThreads();
    bool anyAlive = false;
    // Threads are stopped in turn, not together, so the stacks of one round come from slightly
    // different moments.
    for (auto &[tid, seized] : threads_) {
        if (!seized) continue;
        const StopKind kind = stop(tid);
        if (kind == StopKind::gone) {
            seized = false;
            continue;
        }
        anyAlive = true;
        const std::vector<std::string> frames = unwind(tid);
        // The thread resumes before the tree is updated, which keeps its pause short, and it must
        // resume even when no frame was found.
        resume(tid, kind);
        if (!frames.empty()) tree.add(tid, frames);
    }
    return anyAlive;
}

std::string StackSampler::processName() const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/comm";
    FILE *file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return "?";
    char buffer[64] = {};
    const bool ok = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    std::string name = ok ? buffer : "?";
    // The kernel ends the name with a newline, which would otherwise break the caller's line.
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace quillmoor::sample
