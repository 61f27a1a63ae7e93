// The engine family of the native library's C interface, behind a seam so the client can be driven by
// hand-built batches in tests.
#pragma once

#include <qlm/qlm.h>

namespace quillmoor::core {

class QlmEngineApi {
public:
    virtual ~QlmEngineApi() = default;

    virtual QlmEngine *engineCreate(const QlmEngineConfig *config) = 0;
    virtual void engineDestroy(QlmEngine *engine) = 0;
    virtual QlmBatch *enginePoll(QlmEngine *engine) = 0;
    virtual uint8_t engineLastPollTiming(QlmEngine *engine, QlmPollTiming *out) = 0;
    virtual uint32_t engineNetworkStatus(QlmEngine *engine) = 0;
    virtual void engineSetNetworkSampling(QlmEngine * /*engine*/, bool /*enabled*/) {}
    virtual const QlmProcessInfo *batchProcesses(const QlmBatch *batch, size_t *count) = 0;
    virtual const QlmTreeMutation *batchMutations(const QlmBatch *batch, size_t *count) = 0;
    virtual uint64_t batchSnapshotVersion(const QlmBatch *batch) = 0;
    virtual const QlmError *batchError(const QlmBatch *batch) = 0;
    virtual void batchDestroy(QlmBatch *batch) = 0;
    virtual uint32_t errorCode(const QlmError *error) = 0;
    virtual const char *errorMessage(const QlmError *error) = 0;

    // The linked native library.
    static QlmEngineApi &native();
};

}  // namespace quillmoor::core
