// The C batch built from one poll's records: 8,000 processes with typical names and paths, as every
// poll hands them to the core module.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ffi/BatchBuilder.h"

namespace {

using namespace quillmoor::native;

void BM_MakeBatch8000(benchmark::State &state) {
    std::vector<ProcessRecord> records(8000);
    for (size_t i = 0; i < records.size(); ++i) {
        ProcessRecord &r = records[i];
        r.pid = static_cast<int32_t>(i + 1);
        r.name = "worker-" + std::to_string(i);
        r.executable_path = "/usr/lib/example/libexec/worker-" + std::to_string(i);
        if (i % 4 == 0) {
            r.app_bundle_path = "/usr/share/applications/org.example.App.desktop";
            r.icon_uri = "file:///home/user/.cache/quillmoor/icons/v1/0123456789abcdef.png";
        }
    }
    const MutationBatch batch;
    for (auto _ : state) {
        QlmBatch *out = makeBatch(records, batch);
        benchmark::DoNotOptimize(out);
        destroyBatch(out);
    }
    state.counters["per_process"] = benchmark::Counter(static_cast<double>(records.size()) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MakeBatch8000)->Unit(benchmark::kMillisecond);

}  // namespace
