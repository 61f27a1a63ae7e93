// Returns from main while the native library's threads still work: the program's file worker on the facts
// a poll asked for, and a thread of the caller's own in the middle of detail queries, as an application's
// pool is when its user quits. Whatever they reach must outlive the program's static objects. A handler
// registered before anything of the library exists runs after those objects' destructors, and lets the
// threads go on until they have done more work, so that a use of a destroyed object is reported by the
// sanitizer of the build (or crashes) rather than merely being possible. Exits 0 when nothing went wrong.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/StallTolerantWorker.h"
#include "qlm/qlm.h"
#include "qlm/qlm_control.h"
#include "qlm/qlm_detail.h"

namespace {

// A bound for a thread that never gets there (it crashed, or hangs), not a pace.
constexpr auto kGuard = std::chrono::seconds(120);

std::atomic<uint64_t> rounds{0};
std::atomic<bool> stop{false};
std::atomic<bool> stopped{false};

// One round of what an inspector asks about a process, here this one.
void inspectSelf(const std::string &ownExecutable) {
    const int32_t self = static_cast<int32_t>(::getpid());
    qlm_threads_destroy(qlm_query_threads(self));
    qlm_security_destroy(qlm_query_security(self));
    qlm_signing_information_destroy(qlm_query_signing_information(ownExecutable.c_str(), self));
    qlm_file_descriptors_destroy(qlm_query_file_descriptors(self));
    qlm_network_destroy(qlm_query_network(self));
    qlm_arguments_destroy(qlm_query_arguments(self));
    QlmProcessIdentity identity{};
    qlm_read_process_identity(self, &identity);
    qlm_gpu_metrics_available();
    qlm_sample_tool_path();
}

template <typename Done>
bool waitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs after the destructors of every static object made once main had begun.
void afterStaticObjects() {
    // Two more rounds, so that at least one began after the destructors ran; then the thread stops, for the
    // file worker to run out of jobs.
    const uint64_t wanted = rounds.load() + 2;
    if (!waitFor([wanted] { return rounds.load() >= wanted; })) {
        std::fputs("the inspecting thread did not finish its rounds\n", stderr);
        std::_Exit(3);
    }
    stop.store(true);
    if (!waitFor([] { return stopped.load(); })) {
        std::fputs("the inspecting thread did not stop\n", stderr);
        std::_Exit(3);
    }
    if (!quillmoor::native::StallTolerantWorker::shared()->waitIdle(
            std::chrono::duration_cast<std::chrono::nanoseconds>(kGuard).count())) {
        std::fputs("the file worker did not finish its jobs\n", stderr);
        std::_Exit(4);
    }
}

}  // namespace

int main() {
    if (std::atexit(afterStaticObjects) != 0) return 2;

    // A poll asks the file worker for every process's executable facts, and does not wait for them.
    const QlmEngineConfig config{1000, 4};
    QlmEngine *engine = qlm_engine_create(&config);
    QlmBatch *batch = qlm_engine_poll(engine);
    if (batch == nullptr || qlm_batch_error(batch) != nullptr) return 2;
    qlm_batch_destroy(batch);
    qlm_engine_destroy(engine);

    char link[4096];
    const ssize_t length = ::readlink("/proc/self/exe", link, sizeof link);
    if (length <= 0) return 2;
    std::thread([ownExecutable = std::string(link, static_cast<size_t>(length))] {
        while (!stop.load()) {
            inspectSelf(ownExecutable);
            rounds.fetch_add(1);
        }
        stopped.store(true);
    }).detach();
    return waitFor([] { return rounds.load() >= 1; }) ? 0 : 3;
}
