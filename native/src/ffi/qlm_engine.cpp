// The C interface, engine family. No exception crosses it: an internal failure ends the program.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ffi/BatchBuilder.h"
#include "ffi/EngineFactory.h"
#include "gpu/GpuAvailabilityProbe.h"
#include "qlm/qlm.h"

// Wraps the process tree engine in an opaque handle and turns its results into plain C records. A
// caller creates the handle, polls it for batches, reads each batch through the accessors and
// releases batch and handle with their own destroy functions. A poll that fails in an expected way
// comes back as a batch carrying an error, while an exception is fatal. Null handles and batches
// are accepted and give a neutral answer such as 0 or null.
struct QlmEngine {
    std::unique_ptr<quillmoor::native::ProcessTreeEngine> engine;
};

namespace {

using namespace quillmoor::native;

// Call this only from inside a catch block: the bare throw below rethrows the exception being
// handled, and with none active it would end the program before anything is printed.
[[noreturn]] void failInsideLibrary(const char *function) noexcept {
    const char *what = "unknown failure";
    try {
        throw;
    } catch (const std::exception &e) {
        // The text belongs to the exception, which stays alive after this inner handler because
        // the caller's catch block is still handling it.
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "quillmoor native: %s failed: %s\n", function, what);
    std::abort();
}

}  // namespace

extern "C" {

QlmEngine *qlm_engine_create(const QlmEngineConfig *config) noexcept {
    try {
        EngineConfig engineConfig;
        // The default of 1000 ms applies only to a null config; a value given by the caller, even
        // 0, is passed on unchanged.
        engineConfig.polling_interval_ms = config != nullptr ? config->polling_interval_ms : 1000u;
        // Stays true although sampling is switched off below: this is the engine's configuration,
        // while qlm_engine_set_network_sampling changes sampling later on the same engine.
        engineConfig.network_enabled = true;
        engineConfig.gpu_enabled = true;
        engineConfig.tree_enabled = true;
        // When no default directory is found, icon_dir keeps the value EngineConfig starts with.
        if (std::string iconDir = defaultIconDirectory(); !iconDir.empty()) {
            engineConfig.icon_dir = std::move(iconDir);
        }
        engineConfig.icon_size_px = 32;
        auto engine = createProductionEngine(std::move(engineConfig));
        // The network tool runs only once the caller asks for network figures.
        engine->setNetworkSampling(false);
        return new QlmEngine{std::move(engine)};
    } catch (...) {
        failInsideLibrary("qlm_engine_create");
    }
}

// Deleting the handle also deletes the engine it owns; null does nothing.
void qlm_engine_destroy(QlmEngine *engine) noexcept {
    try {
        delete engine;
    } catch (...) {
        failInsideLibrary("qlm_engine_destroy");
    }
}

void qlm_engine_set_network_sampling(QlmEngine *engine, uint8_t enabled) noexcept {
    if (engine != nullptr) {
        engine->engine->setNetworkSampling(enabled != 0);
    }
}

// Null comes back for a null engine. A failed poll still yields a batch, so check qlm_batch_error
// before using the figures, and release either kind with qlm_batch_destroy.
QlmBatch *qlm_engine_poll(QlmEngine *engine) noexcept {
    if (engine == nullptr) {
        return nullptr;
    }
    try {
        auto result = engine->engine->poll();
        if (!result) {
            return makeErrorBatch(result.error());
        }
        // The batch must be built before recycle, which is handed the process list as an rvalue
        // and may leave it empty.
        QlmBatch *batch = makeBatch(result.value().snapshot.processes, *result.value().batch);
        engine->engine->recycle(std::move(result.value().snapshot.processes));
        return batch;
    } catch (...) {
        failInsideLibrary("qlm_engine_poll");
    }
}

// Returns 1 when the record was filled in; on 0 it is left untouched, so its old contents mean
// nothing.
uint8_t qlm_engine_last_poll_timing(QlmEngine *engine, QlmPollTiming *out) noexcept {
    if (engine == nullptr || out == nullptr) {
        return 0;
    }
    try {
        const PollTiming timing = engine->engine->lastPollTiming();
        out->enumerate_us = timing.enumerate_us;
        out->cpu_enrich_us = timing.cpu_enrich_us;
        out->delta_us = timing.delta_us;
        return 1;
    } catch (...) {
        failInsideLibrary("qlm_engine_last_poll_timing");
    }
}

// The status is passed to C by a plain cast, so each constant must equal its enumerator. A new
// enumerator needs its own constant and check, as these lines would not notice it.
static_assert(QLM_NETWORK_STATUS_DISABLED == static_cast<uint32_t>(NetworkSamplerStatus::disabled));
static_assert(QLM_NETWORK_STATUS_ACTIVE == static_cast<uint32_t>(NetworkSamplerStatus::active));
static_assert(QLM_NETWORK_STATUS_MISSING_TOOL == static_cast<uint32_t>(NetworkSamplerStatus::missingTool));
static_assert(QLM_NETWORK_STATUS_COMMAND_FAILED == static_cast<uint32_t>(NetworkSamplerStatus::commandFailed));
static_assert(QLM_NETWORK_STATUS_PARSE_FAILED == static_cast<uint32_t>(NetworkSamplerStatus::parseFailed));

uint32_t qlm_engine_network_status(QlmEngine *engine) noexcept {
    if (engine == nullptr) {
        return QLM_NETWORK_STATUS_DISABLED;
    }
    try {
        return static_cast<uint32_t>(engine->engine->networkStatus());
    } catch (...) {
        failInsideLibrary("qlm_engine_network_status");
    }
}

uint8_t qlm_gpu_metrics_available(void) noexcept {
    try {
        return gpuMetricsAvailable() ? 1 : 0;
    } catch (...) {
        failInsideLibrary("qlm_gpu_metrics_available");
    }
}

// The count is optional. The returned pointer is the batch's own, so stop using it once the batch
// is destroyed.
const QlmProcessInfo *qlm_batch_processes(const QlmBatch *batch, size_t *count) noexcept {
    if (count != nullptr) {
        *count = batch != nullptr ? batch->process_count : 0;
    }
    return batch != nullptr ? batch->processes : nullptr;
}

const QlmTreeMutation *qlm_batch_mutations(const QlmBatch *batch, size_t *count) noexcept {
    if (count != nullptr) {
        *count = batch != nullptr ? batch->mutation_count : 0;
    }
    return batch != nullptr ? batch->mutations : nullptr;
}

uint64_t qlm_batch_snapshot_version(const QlmBatch *batch) noexcept { return batch != nullptr ? batch->version : 0; }

// A message, not a nonzero code, marks a failed batch. The result points inside the batch and must
// not be released separately.
const QlmError *qlm_batch_error(const QlmBatch *batch) noexcept {
    return batch != nullptr && batch->error.message != nullptr ? &batch->error : nullptr;
}

void qlm_batch_destroy(QlmBatch *batch) noexcept { destroyBatch(batch); }

// Accepts null, so the result of qlm_batch_error can be passed straight in; a batch without an
// error then gives 0.
uint32_t qlm_error_code(const QlmError *error) noexcept { return error != nullptr ? error->code : 0; }

const char *qlm_error_message(const QlmError *error) noexcept { return error != nullptr ? error->message : nullptr; }

}  // extern "C"
