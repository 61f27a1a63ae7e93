// The helper's whole answer to a files query (authorisation, identity checks, the query, the JSON reply)
// for a process holding 20,000 descriptors, and the resident memory that answer takes at its peak.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "../native/HeldDescriptors.h"
#include "AllowAllAuthorizer.h"
#include "Helper/HelperRequest.h"
#include "HelperService.h"
#include "qlm/qlm_control.h"

using namespace quillmoor;

namespace {

void BM_HelperFilesAnswer20000Descriptors(benchmark::State &state) {
    const bench::HeldDescriptors held(20'000);
    helper::AllowAllAuthorizer authorizer;
    // The benchmark asks about itself, which the helper refuses only for its own pid: none here.
    helper::HelperService service(authorizer, -1);
    helper::HelperPeer root;
    root.identified = true;
    root.uid = 0;
    root.pid = static_cast<int32_t>(::getpid());
    QlmProcessIdentity self{};
    qlm_read_process_identity(root.pid, &self);
    core::HelperRequest request;
    request.operation = core::HelperOperation::queryFiles;
    request.pid = root.pid;
    request.startTimeTicks = self.start_time_ticks;
    const std::string bytes = request.encode();

    const uint64_t idle = bench::residentBytes("VmRSS");
    bench::resetResidentPeak();
    size_t replyBytes = 0;
    for (auto _ : state) {
        const auto answer = service.handle(root, bytes);
        replyBytes = answer.bytes.size();
        benchmark::DoNotOptimize(answer);
    }
    const uint64_t peak = bench::residentBytes("VmHWM");
    state.counters["descriptors"] = static_cast<double>(held.count());
    state.counters["replyKB"] = static_cast<double>(replyBytes) / 1e3;
    state.counters["peakAboveIdleMB"] = static_cast<double>(peak > idle ? peak - idle : 0) / 1e6;
}
BENCHMARK(BM_HelperFilesAnswer20000Descriptors)->Unit(benchmark::kMillisecond);

}  // namespace
