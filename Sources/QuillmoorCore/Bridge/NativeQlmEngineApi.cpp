// The production side of the engine seam: straight calls into the linked native library.
// Kept in its own file so that code driven by a fake never pulls the native symbols in.
#include "Bridge/NativeCoreClient.h"
#include "Bridge/QlmEngineApi.h"

namespace quillmoor::core {
namespace {

// Adds no state and no ownership of its own: engines and batches pass through as raw pointers, and
// nothing here destroys one unless the caller asks for it through engineDestroy or batchDestroy.
class NativeQlmEngineApi final : public QlmEngineApi {
public:
    QlmEngine *engineCreate(const QlmEngineConfig *config) override { return qlm_engine_create(config); }
    void engineDestroy(QlmEngine *engine) override { qlm_engine_destroy(engine); }
    QlmBatch *enginePoll(QlmEngine *engine) override { return qlm_engine_poll(engine); }
    uint8_t engineLastPollTiming(QlmEngine *engine, QlmPollTiming *out) override {
        return qlm_engine_last_poll_timing(engine, out);
    }
    uint32_t engineNetworkStatus(QlmEngine *engine) override { return qlm_engine_network_status(engine); }
    void engineSetNetworkSampling(QlmEngine *engine, bool enabled) override {
        // The C function takes the switch as a number, so the bool is spelled out as 1 or 0.
        qlm_engine_set_network_sampling(engine, enabled ? 1 : 0);
    }
    const QlmProcessInfo *batchProcesses(const QlmBatch *batch, size_t *count) override {
        return qlm_batch_processes(batch, count);
    }
    const QlmTreeMutation *batchMutations(const QlmBatch *batch, size_t *count) override {
        return qlm_batch_mutations(batch, count);
    }
    uint64_t batchSnapshotVersion(const QlmBatch *batch) override { return qlm_batch_snapshot_version(batch); }
    const QlmError *batchError(const QlmBatch *batch) override { return qlm_batch_error(batch); }
    void batchDestroy(QlmBatch *batch) override { qlm_batch_destroy(batch); }
    uint32_t errorCode(const QlmError *error) override { return qlm_error_code(error); }
    const char *errorMessage(const QlmError *error) override { return qlm_error_message(error); }
};

}  // namespace

// The local static is built on the first call, which C++ guards against concurrent callers, and
// later calls return the same object. Sharing it costs nothing, as the class has no fields.
QlmEngineApi &QlmEngineApi::native() {
    static NativeQlmEngineApi api;
    return api;
}

// Any non-zero answer counts as available. This calls the native symbol directly and not through
// QlmEngineApi, so a fake engine has no influence on it.
bool NativeCoreClient::gpuMetricsAvailable() { return qlm_gpu_metrics_available() != 0; }

}  // namespace quillmoor::core
